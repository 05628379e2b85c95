// The command line of the tools that draw the show: one output path and, if given,
// --applicant FILE; --help asks for the usage line.
#pragma once

#include "tools/show/applicant.hpp"

namespace show {

struct CommandLine {
  enum class Parsed { run, help, wrong };
  Parsed parsed = Parsed::wrong;
  const char* output = nullptr;          // the one argument that is not an option
  const char* applicant_file = nullptr;  // nullptr: the built-in applicant
};

CommandLine parse_command_line(int argc, char** argv);

// The applicant the command line names: its file read (throws as read_applicant_file does),
// or the built-in one.
Applicant chosen_applicant(const CommandLine& command_line);

}  // namespace show
