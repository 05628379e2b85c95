// Reading the tools' command lines against their syntax, and saying the usage or what is wrong.
#include "tools/common/command_line.hpp"

#include <cmath>
#include <cstdlib>

namespace tools {

namespace {

// Whole bounds as whole numbers (100000000, not 1e+08).
std::string number_text(double number) {
  // 15 digits and a sign fit the buffer, and below 1e15 a double holds whole numbers exactly. An
  // infinity equals its own floor, so the size test is what sends it to %g.
  char text[32];
  if (number == std::floor(number) && std::fabs(number) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", number);
  else
    std::snprintf(text, sizeof text, "%g", number);
  return text;
}

// Words the bounds that read_number enforces, to follow "wants" in a message: above 0 up to 10,
// whole, gives "a whole number above 0 and at most 10".
std::string range_text(const NumberRange& range) {
  std::string text = range.whole ? "a whole number " : "a number ";
  text += range.above_lowest ? "above " + number_text(range.lowest) + " and at most "
                             : "from " + number_text(range.lowest) + " to ";
  return text + number_text(range.highest);
}

// Numbers are read as strtod reads them; the range check refuses NaN as well.
std::optional<double> read_number(const char* text, const NumberRange& range) {
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  // For empty text strtod stops at the terminator and gives 0, so the end test alone would take it
  // as a number. "5x" stops at the x and is refused.
  if (*text == '\0' || *end != '\0') return std::nullopt;
  const bool above = range.above_lowest ? number > range.lowest : number >= range.lowest;
  // Written as a negated <= because each comparison with NaN is false; number > range.highest
  // would let NaN through here.
  if (!above || !(number <= range.highest)) return std::nullopt;
  if (range.whole && number != std::floor(number)) return std::nullopt;
  return number;
}

// The pointer goes into syntax.options and is kept in CommandLine::Given, so that vector must not
// change while the parsed line is in use.
const Option* find_option(const CommandLineSyntax& syntax, std::string_view name) {
  for (const Option& option : syntax.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

CommandLine wrong(std::string reason) {
  return {.parsed = CommandLine::Parsed::wrong, .reason = std::move(reason)};
}

}  // namespace

const CommandLine::Given* CommandLine::last(std::string_view option) const {
  // Searched from the back, so the last of several repeated options is found first.
  for (auto g = given.rbegin(); g != given.rend(); ++g) {
    if (g->option->name == option) return &*g;
  }
  return nullptr;
}

const char* CommandLine::value(std::string_view option) const {
  const Given* g = last(option);
  return g ? g->value : nullptr;
}

double CommandLine::number(std::string_view option, double otherwise) const {
  const Given* g = last(option);
  // An option that was given but has no range yields the stored 0, not `otherwise`.
  return g ? g->number : otherwise;
}

CommandLine parse_command_line(const CommandLineSyntax& syntax, int argc, const char* const* argv) {
  CommandLine line{.parsed = CommandLine::Parsed::run};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // No tool names a file with an empty argument: it is a script's empty variable.
    if (arg.empty()) return wrong("an empty argument");
    // A lone "-" or a negative number such as "-5" counts as an option here, so it cannot be a
    // positional argument.
    if (arg[0] != '-') {
      // Tested before the push, so there are never more arguments than names for them.
      if (line.arguments.size() == syntax.arguments.size()) {
        return wrong("one argument too many: '" + std::string(arg) + "'");
      }
      line.arguments.push_back(argv[i]);
      continue;
    }
    // The returned line is a new one, so options and arguments read before --help are dropped.
    if (arg == "--help") return {.parsed = CommandLine::Parsed::help};
    const Option* option = find_option(syntax, arg);
    if (!option) return wrong("unknown option " + std::string(arg));
    // Must come before this option is added to line.given, or its first use would already count as
    // the second.
    if (option->once && line.has(option->name)) return wrong(std::string(arg) + " is given twice");
    CommandLine::Given given{.option = option, .value = nullptr, .number = 0};
    if (!option->value.empty()) {
      // Moving i on here takes the next argument unseen by the checks above: "--seconds --help"
      // makes "--help" the value.
      if (++i == argc)
        return wrong(std::string(arg) + " is missing its " + std::string(option->value));
      given.value = argv[i];
      if (option->number) {
        const std::optional<double> number = read_number(argv[i], *option->number);
        if (!number) {
          return wrong(std::string(arg) + " wants " + range_text(*option->number) + ", not '" +
                       argv[i] + "'");
        }
        given.number = *number;
      }
    }
    line.given.push_back(given);
  }
  // Names the first one absent: with one given and two required, arguments[1]. This needs
  // required_arguments to be no larger than the list of names.
  if (line.arguments.size() < syntax.required_arguments) {
    return wrong(std::string(syntax.arguments[line.arguments.size()]) + " is missing");
  }
  return line;
}

int answer_command_line(const CommandLineSyntax& syntax, const CommandLine& line, std::FILE* out,
                        std::FILE* error) {
  if (line.parsed == CommandLine::Parsed::help) {
    // A string_view need not end in a null, so each is printed with its length, which printf takes
    // as an int.
    std::fprintf(out, "%.*s%.*s", static_cast<int>(syntax.usage.size()), syntax.usage.data(),
                 static_cast<int>(syntax.help.size()), syntax.help.data());
    return 0;
  }
  std::fprintf(error, "%.*s: %s\n%.*s", static_cast<int>(syntax.tool.size()), syntax.tool.data(),
               line.reason.c_str(), static_cast<int>(syntax.usage.size()), syntax.usage.data());
  return 2;
}

int refuse_command_line(const CommandLineSyntax& syntax, std::string_view reason) {
  return answer_command_line(syntax, wrong(std::string(reason)));
}

}  // namespace tools
