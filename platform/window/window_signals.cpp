// Termination signals in the window front end, and the wake pipe that ends the machine's
// sleep: the handlers only note the signal and write a byte to the pipe, which the window
// thread writes to as well when it hands over keys or a close.
#include "platform/window/window_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/realtime/posix/termination_signals.hpp"

namespace pc::window {
namespace {

using realtime::give_back_termination_signals;
using realtime::take_over_termination_signals;

// Set in a signal handler on whichever thread took the signal and read on the machine's:
// a lock-free atomic, which a handler may use.
std::atomic<int> pending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wake_pipe[2] = {-1, -1};

void make_wake_pipe() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

// Async-signal-safe: a write to a non-blocking pipe.
void write_wake_byte() {
  if (wake_pipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
}

void on_termination(int signal_number) {
  if (pending_signal.load() != 0) {
    // Asked twice: the machine has not got round to it, so do not wait for it.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  }
  pending_signal.store(signal_number);
  const int saved_errno = errno;
  write_wake_byte();
  errno = saved_errno;
}

}  // namespace

void install_termination_handlers() {
  make_wake_pipe();
  signal(SIGXFSZ, SIG_IGN);
  take_over_termination_signals(on_termination);
}

void restore_default_handlers() { give_back_termination_signals(on_termination); }

int termination_signal() { return pending_signal.load(); }

void note_termination(int signal_number) {
  int none = 0;
  pending_signal.compare_exchange_strong(none, signal_number);
  write_wake_byte();
}

void die_of(int signal_number) {
  restore_default_handlers();
  raise(signal_number);
  _exit(128 + signal_number);  // should the signal have been blocked
}

void wake_machine() { write_wake_byte(); }

int wake_fd() {
  make_wake_pipe();
  return wake_pipe[0];
}

void drain_wake() {
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace pc::window
