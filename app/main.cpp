// The program's entry on Linux: with no arguments it runs the application generator in the
// terminal; --help and --version answer and exit, anything else is a usage error.
#include <cstdio>
#include <cstring>

#include "app/run_application.hpp"
#include "app/version.hpp"
#include "platform/terminal/terminal_host.hpp"

namespace {

constexpr const char* usage_text =
    "Usage: quarnapp [--help | --version]\n"
    "\n"
    "The membership application generator of the demo group Quarn. Run it without arguments\n"
    "in an 80 x 25 (or larger) terminal, answer the questions, and it writes your application\n"
    "file into the current directory. Esc ends it at any time.\n";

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
  std::fputs("usage: quarnapp [--help | --version]\n", stderr);
  return 2;
}
