// The terminal's state around a run: raw input, the alternate screen, bracketed paste and the
// kitty keyboard flags, all put back exactly on every way out, including signals and crashes
// (restored from the signal handler with async-signal-safe calls only, then re-raised).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::terminal {

// What a signal handler has left for the main loop (read through the self-pipe).
struct PendingSignals {
  int terminate = 0;  // SIGTERM, SIGHUP, SIGINT, SIGQUIT...: restore, then die of it
  bool resized = false;
  bool stop = false;  // SIGTSTP: restore, stop, set up again on continue
  bool continued = false;
};

class TerminalSession {
 public:
  // Saves the termios of standard input, installs the signal handlers, switches to raw mode
  // and the alternate screen with bracketed paste. False (with nothing changed) if the
  // terminal cannot be set up.
  bool begin();
  // Pushes the kitty keyboard flags 1|2|4|8|16 (disambiguate, event types, alternate keys,
  // all keys as escapes, associated text); popped again on restore.
  void push_kitty_flags();
  // For a terminal that took the flags without the text of the keys (16) or their shifted
  // forms (4): flags 1|2 instead, so that text comes as text, in the applicant's layout.
  void push_kitty_event_flags_only();
  // SIGXFSZ ignored, so that a file size limit makes a write fail (and the program say so)
  // instead of killing the process with the terminal raw. Stays so to the end.
  static void ignore_file_size_signal();
  // Puts the terminal back as it was, dropping keys typed ahead. Idempotent.
  void restore();
  // SIGTSTP: puts the terminal back and stops the process; returns once it is continued.
  // Read what was typed before calling it: keys typed while stopped are kept for the run.
  void stop_now();
  // Sets the terminal up again after a stop (same modes as before the stop).
  void resume();
  // Keys typed before raw mode (while the program started, or while it was stopped) went
  // through the line discipline, which turned Enter into LF: the host passes the bytes it
  // reads through here, which makes those Enters CR again.
  static void mend_typed_before_raw_mode(uint8_t* bytes, std::size_t count);
  // At the very end: restore() and give every signal its default action back.
  void finish();

  // The read end of the self-pipe that the handlers write to; poll it with standard input.
  int signal_fd() const;
  // Empties the self-pipe and reports what arrived.
  PendingSignals take_signals();
  // A termination signal arrived (cheap; for the busy path).
  static bool termination_requested();
  static int termination();  // the termination signal that arrived, 0 for none

  // Ends the process with `signal_number`'s default action, after restore().
  [[noreturn]] static void die_of(int signal_number);
  // The terminal stopped reading and a termination signal came: nothing more is sent to it
  // (nor, where standard error is a terminal, to that).
  static bool output_abandoned();
};

// Writes all of `bytes` to `fd`, retrying after interruptions and partial writes, and waiting
// for a terminal that is behind. False when the terminal is gone, or when it has not read
// for 0.2 s after a termination signal.
bool write_all(int fd, std::string_view bytes);

}  // namespace pc::terminal
