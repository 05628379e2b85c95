// Every tool reads its command line with the one parser: --help says the usage on standard
// output and exits 0, a wrong line says the reason and the usage on standard error and exits
// 2, and the lines that need a tool's own rule are accepted or refused as they always were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/read_file.hpp"

namespace {

namespace fs = std::filesystem;

struct ToolCase {
  const char* tool;
  std::string arguments;  // "@" stands for a fresh temporary directory
  int status;
  std::string out_starts = "";  // what standard output starts with
  std::string error_starts = "";
  const char* makes = nullptr;  // a file the tool must write into the directory
};

using test_support::read_file;

TEST(ToolCommandLines, HelpAndWrongLinesAreAnsweredAlikeAndEachToolKeepsItsOwnRules) {
  const ToolCase cases[] = {
      {.tool = "player-trace", .arguments = "--help", .status = 0, .out_starts = "usage: player-trace [--ticks N]"},
      {.tool = "song-render", .arguments = "--help", .status = 0, .out_starts = "usage: song-render [--seconds S]"},
      {.tool = "opl2-render", .arguments = "--help", .status = 0, .out_starts = "usage: opl2-render IN.txt OUT.wav"},
      {.tool = "screen-pictures", .arguments = "--help", .status = 0, .out_starts = "usage: screen-pictures DIR"},
      {.tool = "show-recording", .arguments = "--help", .status = 0, .out_starts = "usage: show-recording OUT.gif"},
      {.tool = "player-trace",
       .arguments = "--bogus",
       .status = 2,
       .error_starts = "player-trace: unknown option --bogus\nusage: player-trace"},
      {.tool = "song-render",
       .arguments = "--seconds 0 @/song.wav",
       .status = 2,
       .error_starts = "song-render: --seconds wants a number above 0 and at most 86400, not '0'\nusage: song-render"},
      {.tool = "opl2-render", .arguments = "@/in.txt", .status = 2, .error_starts = "opl2-render: OUT.wav is missing\n"},
      // An option at the end without its value is a mistake, not the name of the output.
      {.tool = "opl2-render",
       .arguments = "@/in.txt @/out.wav --samples",
       .status = 2,
       .error_starts = "opl2-render: --samples is missing its N\n"},
      // More samples than a WAV file can hold are refused before any rendering.
      {.tool = "opl2-render",
       .arguments = "@/in.txt @/out.wav --samples 2147483630",
       .status = 2,
       .error_starts = "opl2-render: --samples wants a whole number from 0 to 2147483629"},
      {.tool = "screen-pictures", .arguments = "@ @", .status = 2, .error_starts = "screen-pictures: one argument too many"},
      {.tool = "show-recording", .arguments = "", .status = 2, .error_starts = "show-recording: OUT is missing\n"},
      {.tool = "show-recording",
       .arguments = "@/show.gif --seconds 3",
       .status = 2,
       .error_starts = "show-recording: --scale, --seconds and --every-frame are for videos"},
      // --dump-module FILE with the --ticks before it has always dumped, the --ticks unused.
      {.tool = "player-trace", .arguments = "--ticks 5 --dump-module @/song.mod", .status = 0, .makes = "song.mod"},
      {.tool = "player-trace",
       .arguments = "@/song.mod --dump-module @/again.mod",
       .status = 2,
       .error_starts = "player-trace: --dump-module writes the embedded module, not MODULE\n"},
      {.tool = "player-trace", .arguments = "--ticks 2", .status = 0, .out_starts = "0 01 00\n"},
      {.tool = "window-icon", .arguments = "--help", .status = 0, .out_starts = "usage: window-icon OUT.png"},
      {.tool = "window-icon", .arguments = "@/icon.png --size 48", .status = 0, .makes = "icon.png"},
      {.tool = "window-icon",
       .arguments = "@/icon.png --size 8",
       .status = 2,
       .error_starts = "window-icon: --size wants a whole number from 16 to 1024, not '8'\n"},
      // The scalable icon has no size of dots; a form the tool does not know is refused.
      {.tool = "window-icon",
       .arguments = "@/icon.svg --size 48",
       .status = 2,
       .error_starts = "window-icon: --size is for the PNG\n"},
      {.tool = "window-icon",
       .arguments = "@/icon.gif",
       .status = 2,
       .error_starts = "window-icon: OUT must end in .png or .svg\n"},
  };
  const fs::path directory = fs::temp_directory_path() / ("quarn-tool-lines-" + std::to_string(::getpid()));
  for (const ToolCase& c : cases) {
    const fs::path tool = fs::path(QUARN_BINARY_DIR) / c.tool;
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
    std::string arguments = c.arguments;
    for (std::size_t at; (at = arguments.find('@')) != std::string::npos;) arguments.replace(at, 1, directory.string());
    SCOPED_TRACE(std::string(c.tool) + " " + arguments);
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path out = directory / "stdout", error = directory / "stderr";
    const int status = std::system((tool.string() + " " + arguments + " >" + out.string() + " 2>" + error.string()).c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
    EXPECT_EQ(read_file(out).substr(0, c.out_starts.size()), c.out_starts);
    EXPECT_EQ(read_file(error).substr(0, c.error_starts.size()), c.error_starts);
    if (c.out_starts.empty() && !c.makes) {
      EXPECT_EQ(read_file(out), "");
    }
    if (c.error_starts.empty()) {
      EXPECT_EQ(read_file(error), "");
    }
    if (c.makes) {
      EXPECT_GT(fs::file_size(directory / c.makes), 0u);
    }
  }
  fs::remove_all(directory);
}

}  // namespace
