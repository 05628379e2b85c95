// The program's entry on Linux: with no arguments it runs the application generator in the
// terminal, with --window in a window of its own; --help and --version answer and exit,
// anything else is a usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/run_application.hpp"
#include "app/version.hpp"
#include "platform/terminal/terminal_host.hpp"
#if QUARN_WINDOW
#include "platform/window/run_in_window.hpp"
#endif

namespace {

constexpr const char* usage_line = "usage: quarnapp [--window [--fullscreen] [--stretch] | --help | --version]\n";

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return pc::run_in_terminal(run_application);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%.*s\n", static_cast<int>(version_text.size()), version_text.data());
    return 0;
  }
  bool window = false, fullscreen = false, stretch = false, bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--window") window = true;
    else if (a == "--fullscreen") fullscreen = true;
    else if (a == "--stretch") stretch = true;
    else bad = true;
  }
  if (window && !bad) {
#if QUARN_WINDOW
    // The window bears the program's title as its exit screen shows it: the stored title
    // with the version in place of its placeholder.
    const std::string title = std::string(stored_title_text.data(), title_length - version_text.size()) +
                              std::string(version_text.begin(), version_text.end());
    return pc::window::run_in_window(
        run_application,
        {.title = title,
         .shape = stretch ? pc::window::PictureShape::monitor_4_3 : pc::window::PictureShape::square_dots,
         .fullscreen = fullscreen});
#else
    std::fputs("quarnapp: this build has no window (it was built without SDL2)\n", stderr);
    return 2;
#endif
  }
  std::fputs(usage_line, stderr);
  return 2;
}
