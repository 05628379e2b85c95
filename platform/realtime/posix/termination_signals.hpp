// The signals that end the terminal or the window cleanly, and the one rule for taking them
// over: those whose default action ends the process, sent from outside (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, the real-time ones and the like). Each front end brings its own handler;
// both set signal actions through set_signal_action.
#pragma once

namespace pc::realtime {

bool is_termination_signal(int signal_number);

// Sets the action of one signal: `handler` (or SIG_DFL, SIG_IGN) with `flags`, no signal
// blocked while it runs.
void set_signal_action(int signal_number, void (*handler)(int), int flags);

// Installs `handler` (with SA_RESTART) for every termination signal whose action is still
// the default: one the caller ignores (SIGHUP under nohup) stays ignored, one a library
// handles stays its.
void take_over_termination_signals(void (*handler)(int));
// Gives every termination signal that `handler` took back its default action.
void give_back_termination_signals(void (*handler)(int));

}  // namespace pc::realtime
