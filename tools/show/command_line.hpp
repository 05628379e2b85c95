// The command line of the tools that draw the show, and their common main: one output path
// and, if given, --applicant FILE; --help prints the usage.
#pragma once

#include <functional>
#include <vector>

#include "platform/machine.hpp"

namespace show {

struct CommandLine {
  enum class Parsed { run, help, wrong };
  Parsed parsed = Parsed::wrong;
  const char* output = nullptr;          // the one argument that is not an option
  const char* applicant_file = nullptr;  // nullptr: the built-in applicant
};

CommandLine parse_command_line(int argc, char** argv);

struct ShowTool {
  const char* name;        // starts its error messages
  const char* usage;       // printed for --help (to stdout) and for a wrong command line
  int exit_screen_frames;  // held after the program's end (see run_scripted_show)
  pc::SoundChip* sound_chip = nullptr;  // attached for the run, if given (see run_scripted_show)
  // Draws the show's frames into `output`; returns the exit status.
  std::function<int(const std::vector<pc::Frame>& frames, const char* output)> draw;
};

// Parses the command line, reads the applicant, runs the scripted show and hands its frames
// to `tool.draw`. Returns the exit status: 2 for a wrong command line, 1 when the applicant
// file is refused or anything throws (said on stderr), else what draw returns.
int run_show_tool(const ShowTool& tool, int argc, char** argv);

}  // namespace show
