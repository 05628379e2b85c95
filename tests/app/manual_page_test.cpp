// The manual page as man shows it: clean for mandoc's and groff's checks, the file's name
// readable in a C locale as in a UTF-8 one, and the notes a person needs (the environment,
// what Ctrl+C does, tmux). Skipped where groff or mandoc is missing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.hpp"

namespace {

using test_support::on_path;
using test_support::quoted;
using test_support::run;

const std::string page = QUARN_SOURCE_DIR "/docs/quarnapp.6";

TEST(ManualPage, PassesMandocAndGroffWithoutAWarning) {
  if (!on_path("mandoc")) GTEST_SKIP() << "not installed: mandoc";
  if (!on_path("groff")) GTEST_SKIP() << "not installed: groff";
  EXPECT_EQ(run("mandoc -Tlint -W warning " + quoted(page) + " 2>&1"), "");
  for (const char* device : {"ascii", "utf8", "latin1"})
    EXPECT_EQ(run(std::string("groff -man -ww -z -T") + device + " " + quoted(page) + " 2>&1"), "")
        << device;
}

// As man formats it: plain ASCII in a C locale, UTF-8 in a UTF-8 one.
TEST(ManualPage, ReadsInACLocaleAsInAUtf8One) {
  if (!on_path("groff")) GTEST_SKIP() << "not installed: groff";
  // Neither hyphenated nor justified, and every run of spaces and line ends one space, so
  // that a sentence is found wherever its lines break.
  const auto formatted = [](const char* device) {
    const std::string text = run(std::string("groff -man -rHY=0 -dAD=l -P-cbou -T") + device + " " +
                                 quoted(page) + " 2>/dev/null");
    std::string words;
    for (const char c : text)
      if (c != ' ' && c != '\n')
        words += c;
      else if (!words.empty() && words.back() != ' ')
        words += ' ';
    return words;
  };
  const std::string ascii = formatted("ascii"), utf8 = formatted("utf8");
  EXPECT_NE(ascii.find("NJ--APP.TXT"), std::string::npos) << "the fill characters lost in ASCII";
  EXPECT_NE(utf8.find("NJ\u2500\u2500APP.TXT"), std::string::npos);
  struct Said {
    const char* what;
    const char* text;
  };
  // clang-format off
  const Said notes[] = {
      {.what = "TERM", .text = "ENVIRONMENT TERM The terminal's type"},
      {.what = "DISPLAY and WAYLAND_DISPLAY", .text = "DISPLAY, WAYLAND_DISPLAY With --window: the desktop"},
      {.what = "what Ctrl+C and Ctrl+Z do", .text = "Ctrl+C and Ctrl+Z do nothing, as on the PC"},
      {.what = "the display's going away", .text = "it ends as on SIGHUP"},
      {.what = "the hangup's status", .text = "dies of SIGHUP (status 129 in the shell)"},
      {.what = "tmux's escape time", .text = "tmux set -s escape-time 10"},
      {.what = "tmux's status line", .text = "tmux set status off"},
  };
  // clang-format on
  for (const Said& said : notes) EXPECT_NE(ascii.find(said.text), std::string::npos) << said.what;
}

}  // namespace
