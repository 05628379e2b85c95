// The player-trace tool, run as a program: its lines must be exactly the writes the player
// makes (checked against the same module played here), with effect 7's reloads among them,
// and it must refuse what is not a module it can read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/song/embedded_song.hpp"
#include "tests/support/player_harness.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/song_builder.hpp"

namespace song_test {
namespace {

const std::string tool = QUARN_BINARY_DIR "/player-trace";

struct Result {
  int status;
  std::string out;
};

Result run_tool(const std::string& args) {
  if (!std::filesystem::exists(tool)) return {-1, ""};
  int status = -1;
  std::string out = test_support::run(tool + " " + args + " 2>/dev/null", &status);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

#define SKIP_WITHOUT_TOOL() \
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not built"

std::filesystem::path temp_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  auto path = std::filesystem::temp_directory_path() /
              ("player_trace_test_" + std::to_string(getpid()) + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// What the tool should print for `module` and `ticks`, from a play in this process: every
// write but player_start's first (the probe).
std::string expected_trace(const std::vector<uint8_t>& module, int ticks) {
  Session s(module);
  auto steps = s.play(ticks);
  std::string out;
  char line[32];
  for (size_t t = 0; t < steps.size(); ++t) {
    for (size_t i = t == 0 ? 1 : 0; i < steps[t].size(); ++i) {
      std::snprintf(line, sizeof line, "%zu %02x %02x\n", t, steps[t][i].reg, steps[t][i].value);
      out += line;
    }
  }
  return out;
}

TEST(PlayerTrace, EmbeddedSongIsTracedWriteForWrite) {
  SKIP_WITHOUT_TOOL();
  auto song = embedded_song_module();
  std::vector<uint8_t> module(song.begin(), song.end());
  Result r = run_tool("--ticks 600");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected_trace(module, 600));
  // player_start's reset: registers 1..255, then register 1 again with 0x20.
  std::istringstream lines(r.out);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, "0 01 00");
  EXPECT_NE(r.out.find("0 40 3f\n"), std::string::npos);
  EXPECT_NE(r.out.find("0 ff 00\n0 01 20\n"), std::string::npos);
  // The default is 3000 ticks.
  Result full = run_tool("");
  ASSERT_EQ(full.status, 0);
  EXPECT_EQ(full.out.compare(0, r.out.size(), r.out), 0);
  EXPECT_EQ(full.out.substr(full.out.rfind('\n', full.out.size() - 2) + 1, 5), "3000 ");
}

TEST(PlayerTrace, EveryTimerReloadOfATickShowsInTimeOrder) {
  SKIP_WITHOUT_TOOL();
  // Row 0: channel 0 sounds C-4; row 1: channels 0, 1 and 2 each set the slowest timer rate
  // (effect 7, parameter 0), and channel 1's event also names an instrument, so its levels
  // are written before its reload (base levels 0: no note has loaded them yet). Three
  // reloads in one tick are three lines, each at its place among the chip writes.
  auto module = SongBuilder{}
                    .instrument(1, marked_instrument())
                    .track(0, 0, 1, {{0, {1, 4, 1, 0, 0}}, {1, {0, 0, 0, 7, 0}}})
                    .track(0, 1, 2, {{1, {0, 0, 1, 7, 0}}})
                    .track(0, 2, 3, {{1, {0, 0, 0, 7, 0}}})
                    .build();
  auto path = temp_file("small.mod", module);
  Result r = run_tool("--ticks 13 " + path.string());
  std::filesystem::remove(path);
  ASSERT_EQ(r.status, 0);
  std::string tail = r.out.substr(r.out.find("\n6 ") + 1);
  EXPECT_EQ(tail,
            "6 20 21\n6 23 31\n6 40 4a\n6 43 94\n6 60 f3\n6 63 e5\n6 80 54\n6 83 76\n"
            "6 e0 01\n6 e3 02\n6 43 94\n6 40 4a\n6 c0 0c\n6 a0 57\n6 b0 01\n6 b0 31\n"
            "12 43 94\n12 40 4a\n12 PIT ffff\n12 44 80\n12 41 40\n12 PIT ffff\n12 PIT ffff\n");
}

TEST(PlayerTrace, DumpsTheEmbeddedModule) {
  SKIP_WITHOUT_TOOL();
  auto path =
      std::filesystem::temp_directory_path() / ("player_trace_dump_" + std::to_string(getpid()));
  ASSERT_EQ(run_tool("--dump-module " + path.string()).status, 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  auto song = embedded_song_module();
  EXPECT_EQ(bytes, std::vector<uint8_t>(song.begin(), song.end()));
}

TEST(PlayerTrace, RefusesWhatItCannotRead) {
  SKIP_WITHOUT_TOOL();
  auto at_cap = temp_file("cap.mod", std::vector<uint8_t>(64 * 1024, 0x00));
  auto too_big = temp_file("big.mod", std::vector<uint8_t>(64 * 1024 + 1, 0x00));
  struct Case {
    std::string args;
    int status;
  };
  // clang-format off
  const Case cases[] = {
      {.args = "--ticks 5 " + at_cap.string(), .status = 0},  // 64 KiB is still a module
      {.args = too_big.string(), .status = 2},
      {.args = "/nonexistent/module.bin", .status = 2},
      {.args = "--ticks", .status = 2},
      {.args = "--ticks -3", .status = 2},
      {.args = "--ticks 12x", .status = 2},
      {.args = "--bogus", .status = 2},
      {.args = "a.mod b.mod", .status = 2},
  };
  // clang-format on
  for (const Case& k : cases) EXPECT_EQ(run_tool(k.args).status, k.status) << k.args;
  std::filesystem::remove(at_cap);
  std::filesystem::remove(too_big);
}

}  // namespace
}  // namespace song_test
