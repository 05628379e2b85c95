// Parsing the show tools' arguments, and their common main.
#include "tools/show/command_line.hpp"

#include <cstdio>
#include <exception>
#include <string_view>

#include "tools/show/applicant.hpp"
#include "tools/show/scripted_show.hpp"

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

int run_show_tool(const ShowTool& tool, int argc, char** argv) {
  const CommandLine line = parse_command_line(argc, argv);
  if (line.parsed != CommandLine::Parsed::run) {
    const bool help = line.parsed == CommandLine::Parsed::help;
    std::fputs(tool.usage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  try {
    const Applicant applicant = line.applicant_file ? read_applicant_file(line.applicant_file) : built_in_applicant();
    return tool.draw(run_scripted_show(applicant, tool.exit_screen_frames, tool.sound_chip), line.output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool.name, e.what());
    return 1;
  }
}

}  // namespace show
