// song-render plays the embedded song as the program does: the same samples as the program
// itself run on the headless machine with the emulation as its sound card, up to the Esc
// that ends it. Skips where song-render is not built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_application.hpp"
#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "tests/support/program_run.hpp"
#include "tools/common/wav_file.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SongRender, SamplesAreThoseOfTheProgram) {
  fs::path tool = fs::path(QUARN_BINARY_DIR) / "song-render";
  if (!fs::exists(tool)) GTEST_SKIP() << "song-render not built";
  fs::path wav =
      fs::temp_directory_path() / ("quarn-song-render-" + std::to_string(::getpid()) + ".wav");
  ASSERT_EQ(std::system((tool.string() + " --seconds 3 " + wav.string()).c_str()), 0);
  std::string error;
  auto rendered = tools::read_wav(wav, &error);
  fs::remove(wav);
  ASSERT_TRUE(rendered) << error;
  ASSERT_EQ(rendered->samples.size(), 149'148u);  // the samples that start within 3 s

  pc::HeadlessMachine machine;
  pc::VectorSink sink;
  pc::EmulatedChip chip(sink);
  machine.attach_sound_chip(&chip);
  machine.esc_down_at(3 * pc::crystal_hz);  // the program stops its music on the way out
  EXPECT_EQ(test_support::run_as_loaded(machine, run_application), 0);
  ASSERT_GE(sink.samples.size(), rendered->samples.size());

  std::vector<int16_t> program(sink.samples.begin(),
                               sink.samples.begin() + static_cast<long>(rendered->samples.size()));
  std::size_t sounding = 0;
  for (int16_t s : program) sounding += s != 0;
  EXPECT_GT(sounding, program.size() / 2);
  EXPECT_EQ(program, rendered->samples);
}

}  // namespace
