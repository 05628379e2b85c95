// The command line of the tools that draw the show, and their common main: one output path,
// --applicant FILE and the tool's own options, read by the tools' one parser.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"
#include "tools/common/command_line.hpp"

namespace show {

// The syntax of a show tool: the output (`output` names it in messages), --applicant FILE at
// most once, and `options`, the tool's own.
tools::CommandLineSyntax command_line_syntax(std::string_view tool, std::string_view usage,
                                             std::string_view help, std::string_view output,
                                             std::vector<tools::Option> options = {});

// Plays the show, handing each frame to `each_frame` as it comes (see play_scripted_show).
using PlayShow = std::function<void(const std::function<void(const pc::Frame&)>& each_frame)>;

struct ShowTool {
  const char* name;                     // starts its error messages
  int exit_screen_frames;               // held after the program's end (see play_scripted_show)
  pc::SoundChip* sound_chip = nullptr;  // attached for the run, if given (see play_scripted_show)
  // Opens `output`, plays the show into it and completes it; returns the exit status.
  std::function<int(const PlayShow& play, const char* output)> draw;
};

// For a command line that parsed to run: reads the applicant it names (without one, the
// built-in applicant) and hands `tool.draw` the output and the scripted show to play. Returns
// 1 when the applicant file is refused or anything throws (said on stderr), else what draw
// returns.
int run_show_tool(const ShowTool& tool, const tools::CommandLine& line);

}  // namespace show
