// The window's Host on the machine's thread: runs the machine on the real clock, sleeping
// until each deadline or until the window thread hands over keys, a close or a signal; feeds
// the keys to the keyboard as it has room; and passes each frame that looks different from
// the last one to the window thread, where the newest is drawn at the next refresh.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/machine.hpp"
#include "platform/realtime/input_event.hpp"
#include "platform/realtime/waiter.hpp"

namespace pc::window {

// Raised in the machine's thread when the run must end at once: a termination signal, or
// the window closed (signal_number 0). It unwinds the program like a power switch.
struct Interrupted {
  int signal_number;
};

// The machine's waits go to the one waiter of the real clock; this host brings what only the
// window has: the hand-over between its two threads and the wake pipe.
class WindowHost : public Host, realtime::FrontEnd {
 public:
  // `frame_ready` is called on the machine's thread whenever a new frame waits to be taken
  // and none did before (the window thread then takes the newest).
  explicit WindowHost(std::function<void()> frame_ready);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void attach(Machine& machine);
  // `lead_changed` hears, at every return from a wait, how far the machine then runs ahead
  // of the real clock (the sound output places the samples rendered next by it).
  void report_lead_to(std::function<void(realtime::Nanoseconds)> lead_changed) {
    waiter_.report_lead_to(std::move(lead_changed));
  }

  // ---- The machine's thread ----
  MachineTime wait_until(MachineTime deadline, bool waiting_for_key) override;
  void present(const Frame& frame) override;
  void deliver_input(MachineTime now) override;
  // Forgets every key not yet read, in the BIOS buffer and queued: after the program's end
  // only a key pressed from then on counts.
  void forget_keys();

  // ---- The window's thread ----
  // Keys for the machine. A typematic repeat is dropped once the program has ended: a key
  // held down since before the end is no key pressed at the exit screen.
  void send_input(const std::vector<realtime::InputEvent>& events, bool typematic_repeat = false);
  void request_close();
  // The newest frame not taken yet.
  std::optional<Frame> take_frame();

 private:
  // What the waiter asks of the window.
  void attend() override;                               // a termination signal or the window closed
  void take_keys() override;                            // the keys the window thread handed over
  void sleep_for(realtime::Nanoseconds wait) override;  // in ppoll() on the wake pipe

  std::function<void()> frame_ready_;
  realtime::Waiter waiter_;
  Machine* machine_ = nullptr;
  std::optional<Frame> last_posted_;

  std::mutex mutex_;  // guards incoming_, program_ended_ and newest_
  std::vector<realtime::InputEvent> incoming_;
  std::optional<Frame> newest_;
  std::atomic<bool> input_waiting_{false};
  std::atomic<bool> close_requested_{false};
  bool program_ended_ = false;
};

}  // namespace pc::window
