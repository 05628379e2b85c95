// The machine's side of the window front end. It sleeps in ppoll() on the wake pipe that the
// window thread and the signal handlers write to, so a key, a close or a signal ends a wait
// at once, and an idle machine costs only its frame and timer wake-ups.
#include "platform/window/window_host.hpp"

#include <poll.h>

#include <algorithm>
#include <optional>

#include "platform/vga/vga_picture.hpp"
#include "platform/window/window_signals.hpp"

namespace pc::window {
namespace {

using Nanoseconds = terminal::RealClock::Nanoseconds;

bool any_blinking(const Frame& frame) {
  // Starts at 1 and steps by 2 because the attribute follows its character; bit 7 of it is the
  // blink bit.
  for (std::size_t i = 1; i < frame.cells.size(); i += 2)
    if (frame.cells[i] & 0x80) return true;
  return false;
}

// Whether two frames draw the same picture, blink phases included.
bool same_picture(const Frame& a, const Frame& b) {
  if (a.cells != b.cells || a.cursor_visible() != b.cursor_visible()) return false;
  const BlinkPhase pa = blink_phase(a.number), pb = blink_phase(b.number);
  // Cursor details count only while it is shown; the test above has already made both frames agree
  // on that.
  if (a.cursor_visible() &&
      (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column ||
       a.cursor_shape != b.cursor_shape || pa.cursor_on != pb.cursor_on))
    return false;
  // A change of character phase matters only if some cell blinks, and the cells are equal here, so
  // looking at one frame is enough.
  return pa.characters_on == pb.characters_on || !any_blinking(a);
}

}  // namespace

WindowHost::WindowHost(std::function<void()> frame_ready)
    : frame_ready_(std::move(frame_ready)), clock_(0, terminal::RealClock::monotonic_now()) {
  // The window reports every release; only pasted keys get a made-up one.
  feeder_.set_terminal_reports_releases(true);
}

WindowHost::~WindowHost() = default;

void WindowHost::attach(Machine& machine) { machine_ = &machine; }

void WindowHost::check_interrupted() const {
  // Tested before the close flag, so a signal wins when both are set.
  if (const int s = termination_signal()) throw Interrupted{s};
  if (close_requested_.load(std::memory_order_relaxed)) throw Interrupted{0};
}

// Needs attach() first. Each pass looks again at interrupts, input and the clock, so an early or
// spurious wake-up does no harm.
MachineTime WindowHost::wait_until(MachineTime deadline, bool waiting_for_key) {
  terminal::KeyboardSink sink(machine_->keyboard());
  for (;;) {
    check_interrupted();
    take_incoming();
    const Nanoseconds real_now = terminal::RealClock::monotonic_now();
    clock_.catch_up(deadline, real_now);
    // Machine time never steps back or passes the deadline; the clamp needs a deadline no earlier
    // than the machine's present time.
    const MachineTime now = std::clamp(clock_.machine_time_at(real_now), machine_->now(), deadline);
    // Whatever changed the keyboard (a key, a release) ends the wait, so the machine looks.
    if (feeder_.pump(now, sink) || now >= deadline) return returning(now, real_now);

    std::optional<Nanoseconds> release;
    if (const auto due = feeder_.next_due()) release = clock_.real_time_of(*due);
    const std::optional<Nanoseconds> wake =
        pacing_.sleep_until(real_now, clock_.real_time_of(deadline), release, waiting_for_key);
    // No wake time means no sleep: the deadline is returned early and the machine runs ahead of
    // the real clock.
    if (!wake) return returning(deadline, real_now);
    sleep_until(*wake);
  }
}

MachineTime WindowHost::returning(MachineTime time, Nanoseconds real_now) {
  // A machine that is behind reports a lead of 0, never a negative one.
  if (lead_changed_) lead_changed_(std::max<Nanoseconds>(0, clock_.real_time_of(time) - real_now));
  return time;
}

void WindowHost::sleep_until(Nanoseconds wake) {
  const Nanoseconds wait = std::max<Nanoseconds>(0, wake - terminal::RealClock::monotonic_now());
  pollfd fd{wake_fd(), POLLIN, 0};
  // Split because the nanosecond part must stay below one second: 1'500'000'000 becomes 1 s and
  // 500'000'000 ns.
  const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
  // A byte written before the poll begins still ends it at once, so no wake-up is lost. On a
  // timeout or an interrupted call there is nothing to drain.
  if (ppoll(&fd, 1, &timeout, nullptr) > 0) drain_wake();
}

void WindowHost::present(const Frame& frame) {
  if (last_posted_ && same_picture(*last_posted_, frame)) return;
  last_posted_ = frame;
  bool notify = false;
  {
    std::lock_guard lock(mutex_);
    // An untaken frame has already been announced, so it is just replaced.
    notify = !newest_.has_value();
    newest_ = frame;
  }
  // Called after the lock is released, so the callback may itself call take_frame().
  if (notify) frame_ready_();
}

void WindowHost::deliver_input(MachineTime now) {
  if (input_waiting_.load(std::memory_order_acquire)) take_incoming();
  // A release may be due even when no key is queued.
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
  // Cleared under the lock, so it cannot wipe out the flag of events added later.
  input_waiting_.store(false, std::memory_order_relaxed);
}

void WindowHost::forget_keys() {
  {
    std::lock_guard lock(mutex_);
    // Set in the same locked section as the clearing, so no repeat can slip in between.
    program_ended_ = true;
    incoming_.clear();
    input_waiting_.store(false, std::memory_order_relaxed);
  }
  feeder_ = terminal::KeyFeeder{};
  // The fresh feeder has lost the constructor's setting.
  feeder_.set_terminal_reports_releases(true);
  Keyboard& keyboard = machine_->keyboard();
  while (!keyboard.empty()) keyboard.take();
}

void WindowHost::send_input(const std::vector<terminal::InputEvent>& events, bool typematic_repeat) {
  if (events.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (typematic_repeat && program_ended_) return;
    incoming_.insert(incoming_.end(), events.begin(), events.end());
    input_waiting_.store(true, std::memory_order_release);
  }
  wake_machine();
}

void WindowHost::request_close() {
  // Stored before the wake-up, so the woken machine finds it.
  close_requested_.store(true, std::memory_order_relaxed);
  wake_machine();
}

std::optional<Frame> WindowHost::take_frame() {
  std::lock_guard lock(mutex_);
  std::optional<Frame> frame = std::move(newest_);
  // A moved-from optional still holds a value; without the reset, present() would never notify
  // again.
  newest_.reset();
  return frame;
}

}  // namespace pc::window
