// The machine's side of the window front end. It sleeps in ppoll() on a wake pipe that the
// window thread and the signal handlers write to, so a key, a close or a signal ends a wait
// at once, and an idle machine costs only its frame and timer wake-ups.
#include "platform/window/window_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/vga/vga_picture.hpp"

namespace pc::window {
namespace {

using Nanoseconds = terminal::RealClock::Nanoseconds;

// A wait shorter than a wake-up costs is not slept: the machine runs that much ahead of real
// time and the next wait sleeps the longer for it, as the mapping to real time is absolute.
constexpr Nanoseconds short_wait = 300'000;
// The signals that end the terminal program cleanly end the window's as well: those whose
// default action ends the process, sent from outside (SIGXFSZ aside: it is ignored, so that
// a file size limit makes a write fail rather than kill the program).
constexpr int termination_signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE,
                                       SIGALRM, SIGXCPU, SIGIO,   SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};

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
void wake_machine() {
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
  wake_machine();
  errno = saved_errno;
}

// Taken over only where the action is still the default: a signal the caller ignores
// (SIGHUP under nohup) stays ignored.
template <typename Each>
void for_each_termination_signal(Each each) {
  for (int s : termination_signals) each(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

void drain_wake_pipe() {
  char bytes[64];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {}
}

bool any_blinking(const Frame& frame) {
  for (std::size_t i = 1; i < frame.cells.size(); i += 2)
    if (frame.cells[i] & 0x80) return true;
  return false;
}

// Whether two frames draw the same picture, blink phases included.
bool same_picture(const Frame& a, const Frame& b) {
  if (a.cells != b.cells || a.cursor_visible() != b.cursor_visible()) return false;
  const BlinkPhase pa = blink_phase(a.number), pb = blink_phase(b.number);
  if (a.cursor_visible() &&
      (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column ||
       a.cursor_shape != b.cursor_shape || pa.cursor_on != pb.cursor_on))
    return false;
  return pa.characters_on == pb.characters_on || !any_blinking(a);
}

}  // namespace

void install_termination_handlers() {
  make_wake_pipe();
  signal(SIGXFSZ, SIG_IGN);
  for_each_termination_signal([](int s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
      return;
    struct sigaction action {};
    action.sa_handler = on_termination;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  });
}

void restore_default_handlers() {
  for_each_termination_signal([](int s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == on_termination) signal(s, SIG_DFL);
  });
}

int termination_signal() { return pending_signal.load(); }

void die_of(int signal_number) {
  restore_default_handlers();
  raise(signal_number);
  _exit(128 + signal_number);  // should the signal have been blocked
}

WindowHost::WindowHost(std::function<void()> frame_ready)
    : frame_ready_(std::move(frame_ready)), clock_(0, terminal::RealClock::monotonic_now()) {
  make_wake_pipe();
  // The window reports every release; only pasted keys get a made-up one.
  feeder_.set_terminal_reports_releases(true);
}

WindowHost::~WindowHost() = default;

void WindowHost::attach(Machine& machine) { machine_ = &machine; }

void WindowHost::check_interrupted() const {
  if (const int s = pending_signal.load(std::memory_order_relaxed)) throw Interrupted{s};
  if (close_requested_.load(std::memory_order_relaxed)) throw Interrupted{0};
}

MachineTime WindowHost::wait_until(MachineTime deadline, bool /*waiting_for_key*/) {
  terminal::KeyboardSink sink(machine_->keyboard());
  for (;;) {
    check_interrupted();
    take_incoming();
    const Nanoseconds real_now = terminal::RealClock::monotonic_now();
    clock_.catch_up(deadline, real_now);
    const MachineTime now = std::clamp(clock_.machine_time_at(real_now), machine_->now(), deadline);
    // Whatever changed the keyboard (a key, a release) ends the wait, so the machine looks.
    if (feeder_.pump(now, sink) || now >= deadline) return now;

    Nanoseconds wake = clock_.real_time_of(deadline);
    if (const auto release = feeder_.next_due()) wake = std::min(wake, clock_.real_time_of(*release));
    if (wake == clock_.real_time_of(deadline) && wake - real_now < short_wait) return deadline;
    sleep_until(wake);
  }
}

void WindowHost::sleep_until(Nanoseconds wake) {
  const Nanoseconds wait = std::max<Nanoseconds>(0, wake - terminal::RealClock::monotonic_now());
  pollfd fd{wake_pipe[0], POLLIN, 0};
  const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
  if (ppoll(&fd, 1, &timeout, nullptr) > 0) drain_wake_pipe();
}

void WindowHost::present(const Frame& frame) {
  if (last_posted_ && same_picture(*last_posted_, frame)) return;
  last_posted_ = frame;
  bool notify = false;
  {
    std::lock_guard lock(mutex_);
    newest_ = frame;
    notify = !frame_waiting_;
    frame_waiting_ = true;
  }
  if (notify) frame_ready_();
}

void WindowHost::deliver_input(MachineTime now) {
  if (input_waiting_.load(std::memory_order_acquire)) take_incoming();
  if (feeder_.waiting() > 0 || feeder_.next_due()) {
    terminal::KeyboardSink sink(machine_->keyboard());
    feeder_.pump(now, sink);
  }
}

void WindowHost::take_incoming() {
  if (!input_waiting_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  for (const terminal::InputEvent& e : incoming_) feeder_.push(e);
  incoming_.clear();
  input_waiting_.store(false, std::memory_order_relaxed);
}

void WindowHost::forget_keys() {
  program_ended_.store(true, std::memory_order_relaxed);
  take_incoming();
  feeder_ = terminal::KeyFeeder{};
  feeder_.set_terminal_reports_releases(true);
  Keyboard& keyboard = machine_->keyboard();
  while (!keyboard.empty()) keyboard.take();
}

void WindowHost::send_input(const std::vector<terminal::InputEvent>& events) {
  if (events.empty()) return;
  {
    std::lock_guard lock(mutex_);
    incoming_.insert(incoming_.end(), events.begin(), events.end());
    input_waiting_.store(true, std::memory_order_release);
  }
  wake_machine();
}

void WindowHost::request_close() {
  close_requested_.store(true, std::memory_order_relaxed);
  wake_machine();
}

std::optional<Frame> WindowHost::take_frame() {
  std::lock_guard lock(mutex_);
  frame_waiting_ = false;
  std::optional<Frame> frame = std::move(newest_);
  newest_.reset();
  return frame;
}

}  // namespace pc::window
