// Our chip against renders of a gate-level model of the YM3812 die: every stream in
// reference-die/ beside this file is rendered and compared sample by sample, at lag 0.
// Prints the accuracy table (identical samples, SNR) and fails on any differing sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tools/common/register_stream.hpp"
#include "tools/common/wav_file.hpp"

namespace {

namespace fs = std::filesystem;

fs::path reference_dir() {
  return fs::path(QUARN_SOURCE_DIR) / "tests" / "platform" / "opl2" / "reference-die";
}

struct Comparison {
  std::size_t identical = 0;
  std::size_t first_difference = 0;  // the length when there is none
  double snr_db = 0;                 // signal = reference, noise = reference - ours
};

Comparison compare(const std::vector<int16_t>& reference, const std::vector<int16_t>& ours) {
  Comparison c;
  c.first_difference = reference.size();
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    double r = reference[i], d = r - ours[i];
    signal += r * r;
    noise += d * d;
    if (d == 0)
      ++c.identical;
    else if (c.first_difference == reference.size())
      c.first_difference = i;
  }
  c.snr_db =
      noise == 0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(signal / noise);
  return c;
}

TEST(Opl2Accuracy, EveryDieRenderIsMatchedSampleForSample) {
  std::vector<fs::path> streams;
  for (const auto& entry : fs::directory_iterator(reference_dir()))
    if (entry.path().string().ends_with(".txt.gz")) streams.push_back(entry.path());
  std::sort(streams.begin(), streams.end());
  ASSERT_EQ(streams.size(), 16u) << "the reference set is incomplete";

  std::printf("\n%-22s %9s %9s %10s\n", "stream", "samples", "identical", "SNR dB");
  for (const fs::path& txt : streams) {
    std::string name = txt.filename().string();
    name.resize(name.size() - std::string(".txt.gz").size());
    std::string error;
    auto stream = tools::load_register_stream(txt, &error);
    ASSERT_TRUE(stream) << name << ": " << error;
    auto wav = tools::read_wav(reference_dir() / (name + ".wav.gz"), &error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->rate, 49716u);
    EXPECT_EQ(wav->samples.size(), stream->samples) << name;
    auto ours = tools::render_register_stream(*stream, wav->samples.size());
    Comparison c = compare(wav->samples, ours);
    std::printf("%-22s %9zu %9zu %10.2f\n", name.c_str(), wav->samples.size(), c.identical,
                c.snr_db);
    EXPECT_EQ(c.identical, wav->samples.size())
        << name << ": first difference at sample " << c.first_difference;
  }
  std::fflush(stdout);
}

}  // namespace
