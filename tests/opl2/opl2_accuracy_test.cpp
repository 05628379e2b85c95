// Our chip against the reference renders of a die-accurate model: every stream in the shared
// reference folder is rendered and compared sample by sample. Prints the accuracy table
// (identical samples, SNR after the best lag) and fails any stream below 40 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/opl2/register_stream.hpp"
#include "platform/opl2/wav_file.hpp"

namespace {

namespace fs = std::filesystem;

// The folder lies beside the source tree, not inside it, so a checkout can be without it; the test
// then skips.
fs::path reference_dir() { return fs::path(QUARN_SOURCE_DIR) / ".." / "shared" / "opl2" / "reference-die"; }

struct Comparison {
  int lag = 0;          // ours[i] is compared with reference[i + lag]
  std::size_t compared = 0;
  std::size_t identical = 0;
  double snr_db = 0;    // infinity when every sample matches
};

// Sums the energy of the reference and of the difference over the overlap alone; samples whose
// partner falls outside the reference count in neither.
Comparison compare_at(const std::vector<int16_t>& ref, const std::vector<int16_t>& ours,
                      int lag) {
  Comparison c;
  c.lag = lag;
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Signed, so that a negative lag gives a negative index to skip: i = 0 at lag -2 is -2, where
    // size_t would wrap round.
    long long j = static_cast<long long>(i) + lag;
    if (j < 0 || j >= static_cast<long long>(ref.size())) continue;
    // Doubles hold 16-bit samples and their differences exactly, so d == 0 below means identical
    // samples.
    double r = ref[static_cast<std::size_t>(j)], d = r - ours[i];
    signal += r * r;
    noise += d * d;
    ++c.compared;
    if (d == 0) ++c.identical;
  }
  c.snr_db = noise == 0 ? std::numeric_limits<double>::infinity()
                        : 10.0 * std::log10(signal / noise);
  return c;
}

Comparison best_comparison(const std::vector<int16_t>& ref, const std::vector<int16_t>& ours) {
  Comparison best = compare_at(ref, ours, 0);
  // Only a strictly better SNR replaces the best so far, so a tie keeps lag 0, or else the lag
  // tried earlier.
  for (int lag : {1, 2, -1, -2}) {
    Comparison c = compare_at(ref, ours, lag);
    if (c.snr_db > best.snr_db) best = c;
  }
  return best;
}

TEST(Opl2Accuracy, EveryReferenceStreamIsAtLeast40dB) {
  if (!fs::is_directory(reference_dir())) GTEST_SKIP() << "no reference renders here";
  std::vector<fs::path> streams;
  for (const auto& entry : fs::directory_iterator(reference_dir()))
    if (entry.path().extension() == ".txt") streams.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the table's rows in the same order on every run.
  std::sort(streams.begin(), streams.end());
  ASSERT_FALSE(streams.empty());

  std::printf("\n%-22s %9s %9s %8s %4s %10s\n", "stream", "samples", "identical", "%", "lag",
              "SNR dB");
  for (const fs::path& txt : streams) {
    std::string error;
    auto stream = opl2::load_register_stream(txt, &error);
    ASSERT_TRUE(stream) << error;
    fs::path wav_path = txt;
    wav_path.replace_extension(".wav");
    auto wav = opl2::read_wav(wav_path, &error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->rate, 49716u);
    auto ours = opl2::render_register_stream(*stream, wav->samples.size());
    Comparison c = best_comparison(wav->samples, ours);
    std::printf("%-22s %9zu %9zu %8.4f %4d %10.2f\n", txt.stem().c_str(), c.compared,
                c.identical, 100.0 * static_cast<double>(c.identical) / static_cast<double>(c.compared),
                c.lag, c.snr_db);
    // 40 dB is a noise energy of 1/10000 of the signal's, an RMS error of 1 %. A stream below it
    // doesn't end the loop, so the remaining rows are still printed.
    EXPECT_GE(c.snr_db, 40.0) << txt.stem();
  }
  std::fflush(stdout);
}

}  // namespace
