// The show tools' command line: an output, --applicant FILE, --help, and what is refused.
#include "tools/show/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Parsed = tools::CommandLine::Parsed;

// A row of the table. The output and the applicant file are compared only where parsed is run, so
// the help and wrong rows leave them at their defaults.
struct CommandLineCase {
  std::vector<std::string> arguments;  // after the program name
  Parsed parsed;
  std::string output = "";
  // Empty also stands for an option that was not given, as in the "docs" row.
  std::string applicant_file = "";
};

TEST(ShowCommandLine, TakesAnOutputAndAnApplicantFileAndRefusesTheRest) {
  const tools::CommandLineSyntax syntax =
      show::command_line_syntax("tool", "usage: tool OUT\n", "", "OUT");
  // clang-format off
  const CommandLineCase cases[] = {
      {.arguments = {"docs"}, .parsed = Parsed::run, .output = "docs"},
      {.arguments = {"out.gif", "--applicant", "a.txt"}, .parsed = Parsed::run, .output = "out.gif", .applicant_file = "a.txt"},
      {.arguments = {"--applicant", "a.txt", "out.gif"}, .parsed = Parsed::run, .output = "out.gif", .applicant_file = "a.txt"},
      {.arguments = {"--help"}, .parsed = Parsed::help},
      {.arguments = {"out.gif", "--help"}, .parsed = Parsed::help},
      {.arguments = {}, .parsed = Parsed::wrong},
      {.arguments = {"--applicant", "a.txt"}, .parsed = Parsed::wrong},  // no output
      {.arguments = {"out.gif", "--applicant"}, .parsed = Parsed::wrong},
      {.arguments = {"out.gif", "other.gif"}, .parsed = Parsed::wrong},
      {.arguments = {"out.gif", "--applicant", "a", "--applicant", "b"}, .parsed = Parsed::wrong},
      {.arguments = {"-x", "out.gif"}, .parsed = Parsed::wrong},
  };
  // clang-format on
  for (const CommandLineCase& c : cases) {
    // The parser gets the program name first, so the row {"docs"} makes an argc of 2. The pointers
    // added below point into the row's own strings, which outlive every use of line.
    std::vector<const char*> argv = {"tool"};
    std::string shown;
    // The comma keeps both steps in the loop's body; shown only names the row in a failure's
    // trace.
    for (const std::string& a : c.arguments) argv.push_back(a.c_str()), shown += a + " ";
    SCOPED_TRACE(shown);
    const tools::CommandLine line =
        tools::parse_command_line(syntax, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.parsed, c.parsed);
    // After help or a refusal the test reads no arguments or values, only the outcome.
    if (c.parsed != Parsed::run) continue;
    EXPECT_EQ(std::string(line.argument(0)), c.output);
    // A std::string must not be built from a null pointer, so a missing option is turned into ""
    // first.
    EXPECT_EQ(std::string(line.value("--applicant") ? line.value("--applicant") : ""),
              c.applicant_file);
  }
}

}  // namespace
