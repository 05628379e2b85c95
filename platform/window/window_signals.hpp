// How the window front end ends on a signal, as the terminal one does: termination signals
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT and the others whose default ends the process) only note
// the signal and wake the machine, which unwinds; the window closes and the process dies of
// the signal after. The same wake pipe lets the window thread end the machine's sleep.
#pragma once

namespace pc::window {

void install_termination_handlers();  // also ignores SIGXFSZ
void restore_default_handlers();
int termination_signal();  // 0 while none arrived
// Ends the run as `signal_number` would have, had it come first (async-signal-safe).
void note_termination(int signal_number);
[[noreturn]] void die_of(int signal_number);

// The machine sleeps polling wake_fd(); wake_machine() (async-signal-safe) ends the sleep,
// and the machine empties the pipe with drain_wake() once awake.
void wake_machine();
int wake_fd();
void drain_wake();

}  // namespace pc::window
