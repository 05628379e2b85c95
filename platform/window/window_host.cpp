// The machine's side of the window front end. It sleeps in ppoll() on the wake pipe that the
// window thread and the signal handlers write to, so a key, a close or a signal ends a wait
// at once, and an idle machine costs only its frame and timer wake-ups.
#include "platform/window/window_host.hpp"

#include <poll.h>

#include <optional>

#include "platform/keyboard.hpp"
#include "platform/realtime/posix/poll_timeout.hpp"
#include "platform/vga/vga_picture.hpp"
#include "platform/window/window_signals.hpp"

namespace pc::window {

WindowHost::WindowHost(std::function<void()> frame_ready)
    : frame_ready_(std::move(frame_ready)), waiter_(*this) {
  // The window reports every release; only pasted keys get a made-up one.
  waiter_.feeder().set_releases_reported(true);
}

WindowHost::~WindowHost() = default;

void WindowHost::attach(Machine& machine) {
  machine_ = &machine;
  waiter_.attach(machine);
}

MachineTime WindowHost::wait_until(MachineTime deadline, bool waiting_for_key) {
  return waiter_.wait_until(deadline, waiting_for_key);
}

void WindowHost::attend() {
  if (const int s = termination_signal()) throw Interrupted{s};
  if (close_requested_.load(std::memory_order_relaxed)) throw Interrupted{0};
}

void WindowHost::sleep_for(realtime::Nanoseconds wait) {
  pollfd fd{wake_fd(), POLLIN, 0};
  const timespec timeout = realtime::poll_timeout(wait);
  if (ppoll(&fd, 1, &timeout, nullptr) > 0) drain_wake();
}

void WindowHost::present(const Frame& frame) {
  if (last_posted_ && same_vga_picture(*last_posted_, frame)) return;
  last_posted_ = frame;
  bool notify = false;
  {
    std::lock_guard lock(mutex_);
    notify = !newest_.has_value();
    newest_ = frame;
  }
  if (notify) frame_ready_();
}

void WindowHost::deliver_input(MachineTime now) { waiter_.deliver_input(now); }

void WindowHost::take_keys() {
  if (!input_waiting_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  for (const realtime::InputEvent& e : incoming_) waiter_.feeder().push(e);
  incoming_.clear();
  input_waiting_.store(false, std::memory_order_relaxed);
}

void WindowHost::forget_keys() {
  {
    std::lock_guard lock(mutex_);
    program_ended_ = true;
    incoming_.clear();
    input_waiting_.store(false, std::memory_order_relaxed);
  }
  realtime::KeyFeeder& feeder = waiter_.feeder();
  feeder = realtime::KeyFeeder{};
  feeder.set_releases_reported(true);
  Keyboard& keyboard = machine_->keyboard();
  while (!keyboard.empty()) keyboard.take();
}

void WindowHost::send_input(const std::vector<realtime::InputEvent>& events,
                            bool typematic_repeat) {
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
