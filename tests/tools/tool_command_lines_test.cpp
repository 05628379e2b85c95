// Every tool reads its command line with the one parser: --help says the usage on standard
// output and exits 0, a wrong line says the reason and the usage on standard error and exits
// 2. Each tool has a table of its lines, its own rules among them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>

#include "tests/support/read_file.hpp"
#include "tests/support/run_command.hpp"

namespace {

namespace fs = std::filesystem;

struct Line {
  std::string arguments;  // "@" stands for a fresh temporary directory
  int status;
  std::string out_starts = "";    // what standard output starts with; "" wants none at all
  std::string error_starts = "";  // the same for standard error
  const char* makes = nullptr;    // a file the tool must write into the directory
};

// Runs the built tool with each line's arguments in a fresh directory and checks what it says
// and makes.
void expect_lines(const char* tool_name, std::span<const Line> lines) {
  const fs::path tool = fs::path(QUARN_BINARY_DIR) / tool_name;
  if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
  const fs::path directory =
      fs::temp_directory_path() / ("quarn-tool-lines-" + std::to_string(::getpid()));
  for (const Line& line : lines) {
    std::string arguments = line.arguments;
    for (std::size_t at; (at = arguments.find('@')) != std::string::npos;)
      arguments.replace(at, 1, directory.string());
    SCOPED_TRACE(std::string(tool_name) + " " + arguments);
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path error = directory / "stderr";
    int status = -1;
    const std::string out = test_support::run(
        test_support::quoted(tool.string()) + " " + arguments + " 2>" + error.string(), &status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, line.status);
    if (line.out_starts.empty() && !line.makes) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out.substr(0, line.out_starts.size()), line.out_starts);
    }
    if (line.error_starts.empty()) {
      EXPECT_EQ(test_support::read_file(error), "");
    } else {
      EXPECT_EQ(test_support::read_file(error).substr(0, line.error_starts.size()),
                line.error_starts);
    }
    if (line.makes) {
      EXPECT_GT(fs::file_size(directory / line.makes), 0u);
    }
  }
  fs::remove_all(directory);
}

TEST(ToolCommandLines, PlayerTrace) {
  // clang-format off
  const Line lines[] = {
      {.arguments = "--help", .status = 0, .out_starts = "usage: player-trace [--ticks N]"},
      {.arguments = "--bogus",
       .status = 2,
       .error_starts = "player-trace: unknown option --bogus\nusage: player-trace"},
      {.arguments = "--ticks 2", .status = 0, .out_starts = "0 01 00\n"},
      // --dump-module writes the embedded module; a --ticks before it goes unused.
      {.arguments = "--ticks 5 --dump-module @/song.mod", .status = 0, .makes = "song.mod"},
      {.arguments = "@/song.mod --dump-module @/again.mod",
       .status = 2,
       .error_starts = "player-trace: --dump-module writes the embedded module, not MODULE\n"},
  };
  // clang-format on
  expect_lines("player-trace", lines);
}

TEST(ToolCommandLines, SongRender) {
  // clang-format off
  const Line lines[] = {
      {.arguments = "--help", .status = 0, .out_starts = "usage: song-render [--seconds S]"},
      {.arguments = "--seconds 0 @/song.wav",
       .status = 2,
       .error_starts = "song-render: --seconds wants a number above 0 and at most 43195, not "
                       "'0'\nusage: song-render"},
      // A span longer than a WAV file holds is refused before any rendering.
      {.arguments = "--seconds 43196 @/song.wav",
       .status = 2,
       .error_starts = "song-render: --seconds wants a number above 0 and at most 43195, not "
                       "'43196'"},
  };
  // clang-format on
  expect_lines("song-render", lines);
}

TEST(ToolCommandLines, Opl2Render) {
  // clang-format off
  const Line lines[] = {
      {.arguments = "--help", .status = 0, .out_starts = "usage: opl2-render IN.txt OUT.wav"},
      {.arguments = "@/in.txt", .status = 2, .error_starts = "opl2-render: OUT.wav is missing\n"},
      // An option at the end without its value is a mistake, not the name of the output.
      {.arguments = "@/in.txt @/out.wav --samples",
       .status = 2,
       .error_starts = "opl2-render: --samples is missing its N\n"},
      // More samples than a WAV file can hold are refused before any rendering.
      {.arguments = "@/in.txt @/out.wav --samples 2147483630",
       .status = 2,
       .error_starts = "opl2-render: --samples wants a whole number from 0 to 2147483629"},
  };
  // clang-format on
  expect_lines("opl2-render", lines);
}

TEST(ToolCommandLines, ScreenPictures) {
  // clang-format off
  const Line lines[] = {
      {.arguments = "--help", .status = 0, .out_starts = "usage: screen-pictures DIR"},
      {.arguments = "@ @", .status = 2, .error_starts = "screen-pictures: one argument too many"},
  };
  // clang-format on
  expect_lines("screen-pictures", lines);
}

TEST(ToolCommandLines, ShowRecording) {
  // clang-format off
  const Line lines[] = {
      {.arguments = "--help", .status = 0, .out_starts = "usage: show-recording OUT.gif"},
      {.arguments = "", .status = 2, .error_starts = "show-recording: OUT is missing\n"},
      {.arguments = "@/show.gif --seconds 3",
       .status = 2,
       .error_starts = "show-recording: --scale, --seconds and --every-frame are for videos"},
  };
  // clang-format on
  expect_lines("show-recording", lines);
}

TEST(ToolCommandLines, WindowIcon) {
  // clang-format off
  const Line lines[] = {
      {.arguments = "--help", .status = 0, .out_starts = "usage: window-icon OUT.png"},
      {.arguments = "@/icon.png --size 48", .status = 0, .makes = "icon.png"},
      {.arguments = "@/icon.png --size 8",
       .status = 2,
       .error_starts = "window-icon: --size wants a whole number from 16 to 1024, not '8'\n"},
      // The scalable icon has no size of dots; a form the tool does not know is refused.
      {.arguments = "@/icon.svg --size 48",
       .status = 2,
       .error_starts = "window-icon: --size is for the PNG\n"},
      {.arguments = "@/icon.gif", .status = 2, .error_starts = "window-icon: OUT must end in .png or .svg\n"},
  };
  // clang-format on
  expect_lines("window-icon", lines);
}

}  // namespace
