// The window front end's entry: runs the program on the real clock in an SDL2 window, with
// the keyboard as the PC had it and sound through the audio output where there is a device.
#pragma once

#include "platform/window/window_options.hpp"

namespace pc::window {

// Exit code when the window is closed before the program has ended: the program was cut
// off, as by SIGTERM.
constexpr int closed_exit_code = 128 + 15;

// Returns the program's return code once the exit screen has been dismissed (a key, or the
// window closed); closed_exit_code if the window was closed during the run; 2 (with a line
// on standard error) when no window can be opened. A termination signal ends the process
// with that signal after the window is gone.
int run_in_window(void (*program)(), const WindowOptions& options);

}  // namespace pc::window
