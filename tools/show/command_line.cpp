// The show tools' command line, and their common main.
#include "tools/show/command_line.hpp"

#include <cstdio>
#include <exception>
#include <utility>

#include "tools/show/applicant.hpp"
#include "tools/show/scripted_show.hpp"

namespace show {

namespace {

// Describes the command line the show tools share and runs a tool once its line is parsed. Both
// functions use this one name, so the option declared is the option looked up.
constexpr std::string_view applicant_option = "--applicant";

}  // namespace

tools::CommandLineSyntax command_line_syntax(std::string_view tool, std::string_view usage,
                                             std::string_view help, std::string_view output,
                                             std::vector<tools::Option> options) {
  options.insert(options.begin(),
                 tools::Option{.name = applicant_option, .value = "FILE", .once = true});
  return {.tool = tool,
          .usage = usage,
          .help = help,
          .options = std::move(options),
          .arguments = {output},
          .required_arguments = 1};
}

int run_show_tool(const ShowTool& tool, const tools::CommandLine& line) {
  try {
    // Null when the option was not given, which selects the built-in applicant. A refused file
    // throws here, before draw has opened any output.
    const char* applicant_file = line.value(applicant_option);
    const Applicant applicant =
        applicant_file ? read_applicant_file(applicant_file) : built_in_applicant();
    // Holds references to locals and to the tool, so draw must call it before returning and not
    // keep it. Each call runs the whole show again.
    const PlayShow play = [&](const std::function<void(const pc::Frame&)>& each_frame) {
      play_scripted_show(applicant, tool.exit_screen_frames, tool.sound_chip, each_frame);
    };
    return tool.draw(play, line.argument(0));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool.name, e.what());
    return 1;
  }
}

}  // namespace show
