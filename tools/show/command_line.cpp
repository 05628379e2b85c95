// Parsing the show tools' arguments.
#include "tools/show/command_line.hpp"

#include <string_view>

namespace show {

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return {.parsed = CommandLine::Parsed::help};
    if (arg == "--applicant" && i + 1 < argc && !line.applicant_file) {
      line.applicant_file = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && !line.output) {
      line.output = argv[i];
    } else {
      return {};
    }
  }
  if (line.output) line.parsed = CommandLine::Parsed::run;
  return line;
}

Applicant chosen_applicant(const CommandLine& command_line) {
  return command_line.applicant_file ? read_applicant_file(command_line.applicant_file) : built_in_applicant();
}

}  // namespace show
