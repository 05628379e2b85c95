// Raw mode and the alternate screen, and the signal handlers that keep them from outliving
// the program. State lives at file scope because the handlers need it: termination signals
// are handed to the main loop through a self-pipe (the program unwinds and restores in order),
// crashes restore right in the handler and re-raise the signal with its default action.
#include "platform/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <optional>

#include "platform/realtime/posix/termination_signals.hpp"

namespace pc::terminal {
namespace {

using realtime::give_back_termination_signals;
using realtime::is_termination_signal;
using realtime::set_signal_action;
using realtime::take_over_termination_signals;

constexpr int input_fd = 0;
constexpr int output_fd = 1;

// Synchronized update off (a frame may have been cut short), scroll region, colours, the
// ASCII character set, autowrap, cursor shape and visibility back to the terminal's defaults,
// bracketed paste off, and back to the normal screen.
constexpr char restore_sequence[] =
    "\x1b[?2026l\x1b[r\x1b[0m\x1b(B\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?2004l\x1b[?1049l";
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?2004h";
constexpr char kitty_push[] = "\x1b[>31u";
constexpr char kitty_push_events_only[] = "\x1b[>3u";
constexpr char kitty_pop[] = "\x1b[<u";

termios saved_termios{};
volatile sig_atomic_t terminal_changed = 0;
volatile sig_atomic_t kitty_pushed = 0;
volatile sig_atomic_t events_only = 0;  // the terminal took only the event flags
volatile sig_atomic_t termination_signal = 0;
volatile sig_atomic_t signal_arrived = 0;  // spares the main loop a read of an empty pipe
int pipe_fds[2] = {-1, -1};
// The terminal opened once more for writing, without blocking (O_NONBLOCK on a file
// description of our own, so the shell's stays as it is): a terminal that stops reading then
// cannot hold the program in write() past a termination signal. -1: standard output itself.
int output_nonblocking = -1;
// The terminal took nothing for too long after a termination signal: nothing more is sent.
volatile sig_atomic_t output_given_up = 0;
// Bytes typed before raw mode was set (at the start, or while stopped) that the line
// discipline's ICRNL made an LF of the Enter key's CR; they are still to be read.
std::size_t cooked_left = 0;

// Termination signals (platform/termination_signals.hpp) unwind the program, which restores
// the terminal and then dies of the signal.
constexpr int job_control_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};
// Faults of the program itself: restored right in the handler, then re-raised.
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// A stack of its own for the crash handler, so that a stack overflow still restores.
alignas(16) char crash_stack[64 * 1024];

int output() { return output_nonblocking >= 0 ? output_nonblocking : output_fd; }

// Waits up to `milliseconds` for the terminal to take more output.
void wait_for_room(int milliseconds) {
  pollfd p{output(), POLLOUT, 0};
  poll(&p, 1, milliseconds);
}

// The terminal stopped reading: the frames it has not taken will never be wanted. CAN ends a
// sequence that the drop cut short.
void drop_unread_output() {
  tcflush(output_fd, TCOFLUSH);
  (void)!write(output(), "\x18", 1);
}

// The sequences that set the terminal up and put it back. Async-signal-safe. A terminal that
// takes nothing for 0.2 s is not reading: the output it has not taken (frames it will never
// want) is dropped, and these bytes go in its place.
void write_raw(const char* bytes, std::size_t length) {
  int waits = 0;
  bool dropped = false;
  while (length > 0) {
    const ssize_t n = write(output(), bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && waits < 4) {
      ++waits;
      wait_for_room(50);
    } else if (n < 0 && errno == EAGAIN && !dropped) {
      dropped = true;
      output_given_up = 1;
      drop_unread_output();
    } else {
      return;
    }
  }
}

// Async-signal-safe: write(), tcsetattr() and tcflush() only. The modes change at once
// (TCSANOW), never waiting for the output to drain.
void restore_now(bool drop_typed_ahead) {
  if (!terminal_changed) return;
  terminal_changed = 0;
  if (output_given_up) drop_unread_output();
  if (kitty_pushed) write_raw(kitty_pop, sizeof kitty_pop - 1);
  kitty_pushed = 0;
  write_raw(restore_sequence, sizeof restore_sequence - 1);
  tcsetattr(input_fd, TCSANOW, &saved_termios);
  if (drop_typed_ahead) tcflush(input_fd, TCIFLUSH);
}

void on_crash(int signal_number) {
  restore_now(false);
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered with the default action once this handler returns
}

void on_deferred(int signal_number) {
  const int saved_errno = errno;
  const bool terminating = is_termination_signal(signal_number);
  if (terminating && termination_signal != 0) {
    // Asked twice: the main loop has not got round to it, so do not wait for it.
    restore_now(false);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  }
  if (terminating) termination_signal = signal_number;
  signal_arrived = 1;
  const char byte = static_cast<char>(signal_number);
  if (pipe_fds[1] >= 0) (void)!write(pipe_fds[1], &byte, 1);
  errno = saved_errno;
}

void make_raw(termios& t) {
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;  // reads return what is there; poll() does the waiting
  t.c_cc[VTIME] = 0;
}

// Raw mode at once, keeping every byte typed so far: they are the program's keys.
bool enter_modes() {
  termios raw = saved_termios;
  make_raw(raw);
  terminal_changed = 1;
  if (tcsetattr(input_fd, TCSANOW, &raw) != 0) {
    terminal_changed = 0;
    return false;
  }
  int typed = 0;
  if ((saved_termios.c_iflag & ICRNL) != 0 && ioctl(input_fd, FIONREAD, &typed) == 0 && typed > 0)
    cooked_left = static_cast<std::size_t>(typed);
  write_raw(enter_sequence, sizeof enter_sequence - 1);
  return true;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  const int to = fd == output_fd ? output() : fd;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  std::optional<std::chrono::steady_clock::time_point> give_up;  // the terminal's last moment
  while (left > 0) {
    if (fd == output_fd && output_given_up) return false;
    const ssize_t n = write(to, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The terminal is behind. A slow one (a long link) is waited for while the program runs
    // on; once it is to end, the terminal has 0.2 s more to read, and then nothing more goes.
    if (termination_signal != 0 && fd == output_fd) {
      const auto now = std::chrono::steady_clock::now();
      if (!give_up) give_up = now + std::chrono::milliseconds(200);
      if (now >= *give_up) {
        output_given_up = 1;
        return false;
      }
    }
    pollfd ready{to, POLLOUT, 0};
    poll(&ready, 1, 50);  // a termination signal cuts it short
  }
  return true;
}

bool TerminalSession::begin() {
  if (tcgetattr(input_fd, &saved_termios) != 0) return false;
  char name[256];
  if (output_nonblocking < 0 && ttyname_r(output_fd, name, sizeof name) == 0)
    output_nonblocking = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (pipe_fds[0] < 0 && pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  termination_signal = 0;

  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  sigaltstack(&stack, nullptr);
  for (int s : crash_signals) set_signal_action(s, on_crash, SA_RESETHAND | SA_ONSTACK);
  take_over_termination_signals(on_deferred);
  for (int s : job_control_signals) set_signal_action(s, on_deferred, SA_RESTART);
  return enter_modes();
}

void TerminalSession::push_kitty_flags() {
  if (!terminal_changed) return;
  write_raw(kitty_push, sizeof kitty_push - 1);
  kitty_pushed = 1;
}

void TerminalSession::push_kitty_event_flags_only() {
  if (!terminal_changed) return;
  if (kitty_pushed) write_raw(kitty_pop, sizeof kitty_pop - 1);
  write_raw(kitty_push_events_only, sizeof kitty_push_events_only - 1);
  kitty_pushed = 1;
  events_only = 1;
}

void TerminalSession::ignore_file_size_signal() { set_signal_action(SIGXFSZ, SIG_IGN, 0); }

void TerminalSession::restore() {
  restore_now(true);  // typed-ahead keys are the program's, not the shell's
}

void TerminalSession::mend_typed_before_raw_mode(uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && cooked_left > 0; ++i, --cooked_left)
    if (bytes[i] == '\n') bytes[i] = '\r';
}

void TerminalSession::resume() {
  // After a stop the shell may have changed the modes; start again from the saved state.
  const bool had_kitty = kitty_pushed;
  restore_now(false);
  set_signal_action(SIGTSTP, on_deferred, SA_RESTART);
  if (enter_modes() && had_kitty) {
    if (events_only)
      push_kitty_event_flags_only();
    else
      push_kitty_flags();
  }
}

void TerminalSession::finish() {
  restore();
  give_back_termination_signals(on_deferred);
  for (int s : job_control_signals) set_signal_action(s, SIG_DFL, 0);
  for (int s : crash_signals) set_signal_action(s, SIG_DFL, 0);
  if (output_nonblocking >= 0) close(output_nonblocking);
  output_nonblocking = -1;
}

bool TerminalSession::output_abandoned() { return output_given_up != 0; }

int TerminalSession::signal_fd() const { return pipe_fds[0]; }

PendingSignals TerminalSession::take_signals() {
  PendingSignals pending;
  pending.terminate = termination_signal;
  if (!signal_arrived) return pending;
  signal_arrived = 0;  // cleared before reading, so a signal during the read is not lost
  char bytes[64];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == SIGWINCH) pending.resized = true;
      if (bytes[i] == SIGTSTP) pending.stop = true;
      if (bytes[i] == SIGCONT) pending.continued = true;
    }
  }
  pending.terminate = termination_signal;
  return pending;
}

bool TerminalSession::termination_requested() { return termination_signal != 0; }

int TerminalSession::termination() { return termination_signal; }

void TerminalSession::stop_now() {
  const bool had_kitty = kitty_pushed;
  restore_now(false);        // the host has read what was typed; what comes now waits for us
  kitty_pushed = had_kitty;  // for resume() to push them again
  set_signal_action(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);  // stops here; execution goes on after SIGCONT
}

void TerminalSession::die_of(int signal_number) {
  set_signal_action(signal_number, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace pc::terminal
