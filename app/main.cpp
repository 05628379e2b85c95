// The program's entry on Linux: with no arguments it runs the application generator in the
// terminal, with --window in a window of its own; --help and --version answer and exit;
// anything else is a usage error, said with what was wrong.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/run_application.hpp"
#include "app/version.hpp"
#include "platform/terminal/terminal_host.hpp"
#if QUARN_WINDOW
#include "platform/window/run_in_window.hpp"
#endif

namespace {

constexpr const char* usage_line =
    "usage: quarnapp [--window [--fullscreen] [--stretch] | --help | --version]\n";

constexpr const char* usage_text =
    "Usage: quarnapp [--window [--fullscreen] [--stretch] | --help | --version]\n"
    "\n"
    "The membership application generator of the demo group Quarn. Run it without arguments\n"
    "in an 80 x 25 (or larger) terminal, answer the questions, and it writes your application\n"
    "file into the current directory. Esc ends it at any time.\n"
    "\n"
    "  --window      show it in a window, as a VGA showed it, scaled by whole numbers\n"
    "                (Alt+Enter or F11 switch full screen, Shift+Insert pastes)\n"
    "  --fullscreen  start the window full screen\n"
    "  --stretch     stretch the picture to the 4:3 shape of a monitor of the time\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

// What the command line asks for.
struct Options {
  bool window = false, fullscreen = false, stretch = false, help = false, version = false;
};

// Reads the command line into `options`; returns what is wrong with it, or nothing. Each
// argument in turn, then whether the options go together.
std::string read_command_line(int argc, char** argv, Options& options) {
  const char* alone = nullptr;  // the first of --help and --version
  const char* other = nullptr;  // the first other option
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.empty()) return "an empty argument";
    if (a[0] != '-') return "one argument too many: '" + std::string(a) + "'";
    bool* option = a == "--window"       ? &options.window
                   : a == "--fullscreen" ? &options.fullscreen
                   : a == "--stretch"    ? &options.stretch
                   : a == "--help"       ? &options.help
                   : a == "--version"    ? &options.version
                                         : nullptr;
    if (option == nullptr) return "unknown option " + std::string(a);
    *option = true;
    const bool answers = option == &options.help || option == &options.version;
    if (answers && (alone == nullptr || a == alone))
      alone = argv[i];  // given twice is no harm
    else if (other == nullptr)
      other = argv[i];
  }
  if (alone != nullptr && other != nullptr)
    return std::string(alone) + " goes alone, not with " + other;
  if (!options.window && (options.fullscreen || options.stretch))
    return std::string(options.fullscreen ? "--fullscreen" : "--stretch") + " needs --window";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string wrong = read_command_line(argc, argv, options); !wrong.empty()) {
    std::fprintf(stderr, "quarnapp: %s\n%s", wrong.c_str(), usage_line);
    return 2;
  }
  if (options.help) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("quarnapp %.*s\n", static_cast<int>(version_text.size()), version_text.data());
    return 0;
  }
  if (!options.window) return pc::run_in_terminal(run_application);
#if QUARN_WINDOW
  // The window bears the program's title as its exit screen shows it: the stored title
  // with the version in place of its placeholder.
  const std::string title =
      std::string(stored_title_text.data(), title_length - version_text.size()) +
      std::string(version_text.begin(), version_text.end());
  return pc::window::run_in_window(
      run_application, {.title = title,
                        .shape = options.stretch ? pc::window::PictureShape::monitor_4_3
                                                 : pc::window::PictureShape::square_dots,
                        .fullscreen = options.fullscreen});
#else
  std::fputs("quarnapp: this build has no window (it was built without SDL2)\n", stderr);
  return 2;
#endif
}
