// The terminal front end's entry: runs the program on the real clock with the terminal in
// front (raw input, alternate screen, frames drawn as they come) and audio behind where a
// device is available. Restores the terminal on every way out and returns the exit code.
#pragma once

namespace pc {

// Returns the program's return code, or 2 (with a one-line message on standard error) when
// standard input or output is not a terminal.
int run_in_terminal(void (*program)());

}  // namespace pc
