// The tools' command lines: options with a value ("--seconds S"), switches ("--every-frame"),
// positional arguments and --help, read against what a tool takes, with number values checked
// against their range; the usage or a one-line reason is said in one way for every tool.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The numbers an option's value may be.
struct NumberRange {
  double lowest;
  double highest;
  bool above_lowest = false;  // the lowest itself is refused
  bool whole = false;
};

struct Option {
  std::string_view name;                   // "--seconds"
  std::string_view value = {};             // the value's name ("S"); empty: a switch
  std::optional<NumberRange> number = {};  // the value must be a number in this range
  bool once = false;                       // given twice is wrong; otherwise the last one counts
};

// What a tool takes. An argument that starts with '-' is an option (where an option's value
// is expected, it is that value, whatever it is); every other one but an empty one, which is
// wrong, is positional.
struct CommandLineSyntax {
  std::string_view tool;                         // starts every message
  std::string_view usage;                        // "usage: ..." lines, for --help and a wrong line
  std::string_view help = {};                    // said after the usage for --help
  std::vector<Option> options = {};              // --help needs no entry
  std::vector<std::string_view> arguments = {};  // the positional arguments' names, in order
  std::size_t required_arguments = 0;            // how many of them must be given
};

// What a command line says. It points into argv and into the syntax's options: both outlive it.
struct CommandLine {
  enum class Parsed { run, help, wrong };
  struct Given {
    const Option* option;
    const char* value;  // nullptr for a switch
    double number;      // the value read as a number, where the option has a range
  };

  Parsed parsed = Parsed::wrong;
  std::string reason = {};                  // for a wrong line: what is wrong, one line
  std::vector<const char*> arguments = {};  // the positional arguments, in order
  std::vector<Given> given = {};            // the options, in the order given

  bool has(std::string_view option) const { return last(option) != nullptr; }
  // The value of the last `option` given, or nullptr.
  const char* value(std::string_view option) const;
  double number(std::string_view option, double otherwise) const;
  // The argument at `index`, or nullptr where fewer were given.
  const char* argument(std::size_t index) const {
    return index < arguments.size() ? arguments[index] : nullptr;
  }

 private:
  const Given* last(std::string_view option) const;
};

// Reads argv from argv[1] on. Left to right: the first mistake, or --help where an option may
// stand, decides; the count of positional arguments is checked at the end.
CommandLine parse_command_line(const CommandLineSyntax& syntax, int argc, const char* const* argv);

// For a line that is not to run: --help says the usage and the help on `out` and gives 0; a
// wrong line says "TOOL: REASON" and the usage on `error` and gives 2 (the exit statuses).
int answer_command_line(const CommandLineSyntax& syntax, const CommandLine& line,
                        std::FILE* out = stdout, std::FILE* error = stderr);

// A line that parsed but that the tool cannot use (options that do not go together): says
// "TOOL: REASON" and the usage on stderr; gives 2.
int refuse_command_line(const CommandLineSyntax& syntax, std::string_view reason);

}  // namespace tools
