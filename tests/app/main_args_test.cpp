// The built program's command line: --help, --version and anything else.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/run_command.hpp"

namespace {

struct Outcome {
  int exit_code;
  std::string output;
};

// Runs the shell command and collects what it writes to standard output.
Outcome run(const std::string& command) {
  int status = -1;
  std::string output = test_support::run(command, &status);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

TEST(MainArguments, HelpVersionAndUsageErrors) {
  const std::string binary = QUARN_BINARY_DIR "/quarnapp";
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << binary << " is not built";
  struct Case {
    const char* arguments;
    int exit_code;
    bool stdout_has;   // which stream the text is on: standard output, else standard error
    std::string text;  // what it must say: all of it, or for --help how it begins
  };
  // A wrong line says what was wrong, then the usage line, as the tools do.
  const std::string usage =
      "usage: quarnapp [--window [--fullscreen] [--stretch] | --help | --version]\n";
  // clang-format off
  const Case cases[] = {
      {.arguments = "--version", .exit_code = 0, .stdout_has = true, .text = "quarnapp 1.06\n"},
      {.arguments = "--help", .exit_code = 0, .stdout_has = true, .text = "Usage: quarnapp"},
      {.arguments = "--help --help", .exit_code = 0, .stdout_has = true, .text = "Usage: quarnapp"},
      {.arguments = "--bogus", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: unknown option --bogus\n" + usage},
      {.arguments = "-h", .exit_code = 2, .stdout_has = false, .text = "quarnapp: unknown option -h\n" + usage},
      {.arguments = "--version extra", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: one argument too many: 'extra'\n" + usage},
      {.arguments = "''", .exit_code = 2, .stdout_has = false, .text = "quarnapp: an empty argument\n" + usage},
      {.arguments = "--stretch", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: --stretch needs --window\n" + usage},
      {.arguments = "--fullscreen --stretch", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: --fullscreen needs --window\n" + usage},
      {.arguments = "--help --version", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: --help goes alone, not with --version\n" + usage},
      {.arguments = "--window --version", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: --version goes alone, not with --window\n" + usage},
      {.arguments = "--window --bogus", .exit_code = 2, .stdout_has = false,
       .text = "quarnapp: unknown option --bogus\n" + usage},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Standard input from /dev/null: a failure to reject the argument would try to run the
    // program in a terminal and end at once with its own error rather than hang.
    const std::string base = binary + " " + c.arguments + " </dev/null";
    const Outcome out = run(base + " 2>/dev/null");
    const Outcome err = run(base + " 2>&1 >/dev/null");
    EXPECT_EQ(out.exit_code, c.exit_code) << c.arguments;
    const std::string& stream = c.stdout_has ? out.output : err.output;
    const std::string& other = c.stdout_has ? err.output : out.output;
    if (c.exit_code == 0 && c.text.starts_with("Usage")) {
      EXPECT_EQ(stream.rfind(c.text, 0), 0u) << c.arguments << ": " << stream;
    } else {
      EXPECT_EQ(stream, c.text) << c.arguments;
    }
    EXPECT_EQ(other, "") << c.arguments;
  }
}

}  // namespace
