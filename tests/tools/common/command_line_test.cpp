// The tools' one command-line parser: options with a value, switches, positional arguments,
// --help and numbers in their range, read from tables of accepted and refused command lines;
// and what is said for --help and for a wrong line.
#include "tools/common/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Parsed = tools::CommandLine::Parsed;

// A tool with every kind of option: IN [OUT] [--seconds S] [--scale N] [--applicant FILE]
// [--every-frame].
// clang-format off
const tools::CommandLineSyntax syntax = {
    .tool = "tool",
    .usage = "usage: tool IN [OUT] [--seconds S] [--scale N] [--applicant FILE] [--every-frame]\n",
    .help = "  S seconds, N a scale\n",
    .options = {{.name = "--seconds", .value = "S",
                 .number = tools::NumberRange{.lowest = 0, .highest = 86400, .above_lowest = true}},
                {.name = "--scale", .value = "N", .number = tools::NumberRange{.lowest = 1, .highest = 16, .whole = true}},
                {.name = "--applicant", .value = "FILE", .once = true},
                {.name = "--every-frame"}},
    .arguments = {"IN", "OUT"},
    .required_arguments = 1,
};
// clang-format on

tools::CommandLine parse(const std::vector<std::string>& arguments) {
  // Stands in for the program name that a real command line carries first, so the text under test
  // starts at index 1 and an empty list still gives a count of 1.
  std::vector<const char*> argv = {"tool"};
  // The pointers borrow the characters of `arguments`, so the strings a caller passes have to
  // outlive the checks on what comes back; the tests pass rows of their own tables.
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  // No null pointer ends this array, as one would in main, so the count alone bounds the parse.
  // The array itself is gone on return; only the strings live on.
  return tools::parse_command_line(syntax, static_cast<int>(argv.size()), argv.data());
}

// Quotes each argument so that an empty one can still be seen in a failure message: "--applicant",
// "", "in" becomes '--applicant' '' 'in'.
std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "'" + a + "' ";
  return text;
}

// One accepted line and everything it should yield. A row names only the options it gives; the
// defaults stand for the rest, and -1 is free for that because it lies outside both number ranges,
// above 0 to 86400 and 1 to 16.
struct AcceptedCase {
  std::vector<std::string> arguments;  // after the program name
  std::vector<std::string> positional;
  double seconds = -1;  // -1: not given
  double scale = -1;
  // Null means not given, which differs from "", an option given with an empty value.
  const char* applicant = nullptr;
  bool every_frame = false;
};

// Each row is checked against all four options, so an option that turns up without being asked for
// fails too. Where --seconds stands twice, the later value 3 replaces 1; --applicant is declared
// `once` and has its repeat among the refused lines.
TEST(CommandLine, TakesOptionsSwitchesAndArgumentsInAnyOrder) {
  // clang-format off
  const AcceptedCase cases[] = {
      {.arguments = {"in"}, .positional = {"in"}},
      {.arguments = {"in", "out"}, .positional = {"in", "out"}},
      {.arguments = {"--applicant", "", "in"}, .positional = {"in"}, .applicant = ""},  // a value may be empty
      {.arguments = {"--seconds", "2.5", "in"}, .positional = {"in"}, .seconds = 2.5},
      {.arguments = {"in", "--seconds", "1", "out", "--seconds", "3"}, .positional = {"in", "out"}, .seconds = 3},
      {.arguments = {"--seconds", "86400", "in"}, .positional = {"in"}, .seconds = 86400},
      {.arguments = {"--seconds", "1e-3", "in"}, .positional = {"in"}, .seconds = 0.001},
      {.arguments = {"--scale", "1", "in"}, .positional = {"in"}, .scale = 1},
      {.arguments = {"--scale", "16", "in"}, .positional = {"in"}, .scale = 16},
      {.arguments = {"--scale", "4.0", "in"}, .positional = {"in"}, .scale = 4},
      {.arguments = {"--scale", "+3", "in"}, .positional = {"in"}, .scale = 3},
      // A value is the argument after its option, whatever it starts with.
      {.arguments = {"--applicant", "-x", "in"}, .positional = {"in"}, .applicant = "-x"},
      {.arguments = {"--applicant", "--help", "in"}, .positional = {"in"}, .applicant = "--help"},
      {.arguments = {"in", "--every-frame", "--every-frame"}, .positional = {"in"}, .every_frame = true},
      {.arguments = {"--every-frame", "--applicant", "a.txt", "--scale", "2", "in", "out", "--seconds", "9"},
       .positional = {"in", "out"},
       .seconds = 9,
       .scale = 2,
       .applicant = "a.txt",
       .every_frame = true},
  };
  // clang-format on
  for (const AcceptedCase& c : cases) {
    // All rows fail at the same statements, so the trace is what tells which command line was at
    // fault.
    SCOPED_TRACE(shown(c.arguments));
    const tools::CommandLine line = parse(c.arguments);
    // An assertion here ends the whole test, so rows after a wrongly refused one are not tried;
    // the parser's reason is printed to explain it.
    ASSERT_EQ(line.parsed, Parsed::run) << line.reason;
    EXPECT_EQ(std::vector<std::string>(line.arguments.begin(), line.arguments.end()), c.positional);
    // The index just past the last argument must give null: with only "in" that is index 1, the
    // optional OUT; with "in" and "out" it is index 2.
    EXPECT_EQ(line.argument(c.positional.size()), nullptr);
    // The fallback equals the row's default, so one comparison covers both given and absent
    // options. It is exact: "1e-3" has to parse to the same double as the literal 0.001.
    EXPECT_EQ(line.number("--seconds", -1), c.seconds);
    EXPECT_EQ(line.number("--scale", -1), c.scale);
    EXPECT_EQ(line.has("--applicant"), c.applicant != nullptr);
    // Comparing as C strings checks the characters rather than the pointers, and is done only when
    // the row expects a value.
    if (c.applicant) {
      EXPECT_STREQ(line.value("--applicant"), c.applicant);
    }
    EXPECT_EQ(line.has("--every-frame"), c.every_frame);
    EXPECT_EQ(line.value("--every-frame"), nullptr);  // a switch has no value
  }
}

// The reason is matched in full, so any change to the parser's wording has to be made in these
// rows as well.
struct RefusedCase {
  std::vector<std::string> arguments;
  std::string reason;
};

// An option takes its value before arguments are counted: in "--seconds 3" the 3 is used up, which
// leaves IN missing.
TEST(CommandLine, RefusesWhatItCannotTakeWithOneLineOfReason) {
  // clang-format off
  const RefusedCase cases[] = {
      {.arguments = {}, .reason = "IN is missing"},
      {.arguments = {"--seconds", "3"}, .reason = "IN is missing"},
      {.arguments = {"a", "b", "c"}, .reason = "one argument too many: 'c'"},
      {.arguments = {"", "out"}, .reason = "an empty argument"},
      {.arguments = {"-x", "in"}, .reason = "unknown option -x"},
      {.arguments = {"in", "-"}, .reason = "unknown option -"},
      {.arguments = {"in", "--seconds=3"}, .reason = "unknown option --seconds=3"},
      {.arguments = {"in", "--Seconds", "3"}, .reason = "unknown option --Seconds"},
      {.arguments = {"in", "--seconds"}, .reason = "--seconds is missing its S"},
      {.arguments = {"in", "--seconds", "0"}, .reason = "--seconds wants a number above 0 and at most 86400, not '0'"},
      {.arguments = {"in", "--seconds", "-1"}, .reason = "--seconds wants a number above 0 and at most 86400, not '-1'"},
      {.arguments = {"in", "--seconds", "86400.5"},
       .reason = "--seconds wants a number above 0 and at most 86400, not '86400.5'"},
      {.arguments = {"in", "--seconds", "nan"}, .reason = "--seconds wants a number above 0 and at most 86400, not 'nan'"},
      {.arguments = {"in", "--seconds", "inf"}, .reason = "--seconds wants a number above 0 and at most 86400, not 'inf'"},
      {.arguments = {"in", "--seconds", ""}, .reason = "--seconds wants a number above 0 and at most 86400, not ''"},
      {.arguments = {"in", "--seconds", "3s"}, .reason = "--seconds wants a number above 0 and at most 86400, not '3s'"},
      {.arguments = {"in", "--scale", "0"}, .reason = "--scale wants a whole number from 1 to 16, not '0'"},
      {.arguments = {"in", "--scale", "17"}, .reason = "--scale wants a whole number from 1 to 16, not '17'"},
      {.arguments = {"in", "--scale", "1.5"}, .reason = "--scale wants a whole number from 1 to 16, not '1.5'"},
      {.arguments = {"--applicant", "a", "in", "--applicant", "b"}, .reason = "--applicant is given twice"},
      // The first mistake decides, even before a --help.
      {.arguments = {"-x", "--help"}, .reason = "unknown option -x"},
      {.arguments = {"in", "--scale", "0", "--help"}, .reason = "--scale wants a whole number from 1 to 16, not '0'"},
  };
  // clang-format on
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    const tools::CommandLine line = parse(c.arguments);
    // Not an assertion, so a row with the wrong outcome still shows the reason it got.
    EXPECT_EQ(line.parsed, Parsed::wrong);
    EXPECT_EQ(line.reason, c.reason);
  }
}

// Parsing stops at --help, so neither a missing IN nor later mistakes count. In "in --seconds 1
// --help" the 1 is already taken as the value, which leaves --help standing as an option.
TEST(CommandLine, HelpWhereAnOptionMayStandWinsOverWhatComesAfter) {
  // clang-format off
  const std::vector<std::string> cases[] = {
      {"--help"},
      {"in", "--seconds", "1", "--help"},
      {"--help", "-x"},
      {"--help", "a", "b", "c"},
      {"--help", "--seconds"},
  };
  // clang-format on
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(shown(arguments));
    EXPECT_EQ(parse(arguments).parsed, Parsed::help);
  }
}

// Rewinding is needed twice over: the position is at the end after writing, and a stream must be
// repositioned between writing and reading. The file stays open for the caller to close.
std::string read_back(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// A stream left out of a row is expected to stay empty, so text sent to the wrong one fails.
struct AnswerCase {
  std::vector<std::string> arguments;
  int status;
  std::string out = "";
  std::string error = "";
};

TEST(CommandLine, HelpGoesToStandardOutputAndAWrongLineToStandardError) {
  // clang-format off
  const AnswerCase cases[] = {
      {.arguments = {"--help"},
       .status = 0,
       .out = "usage: tool IN [OUT] [--seconds S] [--scale N] [--applicant FILE] [--every-frame]\n"
              "  S seconds, N a scale\n"},
      {.arguments = {"in", "--bogus"},
       .status = 2,
       .error = "tool: unknown option --bogus\n"
                "usage: tool IN [OUT] [--seconds S] [--scale N] [--applicant FILE] [--every-frame]\n"},
  };
  // clang-format on
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    // Fresh files for each row keep one answer from running into the next.
    std::FILE* out = std::tmpfile();
    std::FILE* error = std::tmpfile();
    ASSERT_TRUE(out && error);
    // Has to run before the files are read back, as it is what fills them.
    EXPECT_EQ(tools::answer_command_line(syntax, parse(c.arguments), out, error), c.status);
    EXPECT_EQ(read_back(out), c.out);
    EXPECT_EQ(read_back(error), c.error);
    std::fclose(out);
    std::fclose(error);
  }
}

}  // namespace
