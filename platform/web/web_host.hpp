// The page's Host: runs the machine on the real clock on the page's one main thread. Its waits
// sleep in a promise that a timer or the page's input resolves (Asyncify unwinds the machine's
// stack meanwhile, so the page stays live and the wait costs no CPU); it feeds the keys to the
// keyboard as it has room; and it keeps the newest frame that looks different from the last,
// which the page draws at its next animation frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/machine.hpp"
#include "platform/realtime/input_event.hpp"
#include "platform/realtime/waiter.hpp"

namespace pc::web {

// What the host needs of the page (page_bridge.cpp gives the page's own; a test its own).
class Page {
 public:
  virtual ~Page() = default;
  // Sleeps for `milliseconds`, or until the page wakes the machine; a negative time sleeps
  // until woken.
  virtual void sleep(double milliseconds) = 0;
  // A new frame waits to be drawn, and none did before: the page asks for an animation frame.
  virtual void frame_waiting() = 0;
};

class WebHost : public Host, realtime::FrontEnd {
 public:
  explicit WebHost(Page& page);

  void attach(Machine& machine);
  // `lead_changed` hears, at every return from a wait, how far the machine then runs ahead
  // of the real clock (the sound output places the samples rendered next by it).
  void report_lead_to(std::function<void(realtime::Nanoseconds)> lead_changed);

  // ---- The machine's side ----
  // Until the person's first click or key, the first wait shows the screen as it is and
  // sleeps: the program's clock starts with its music at that gesture.
  MachineTime wait_until(MachineTime deadline, bool waiting_for_key) override;
  void present(const Frame& frame) override;
  void deliver_input(MachineTime now) override;

  // ---- The page's side, called between the machine's steps ----
  void start();
  bool started() const { return started_; }
  // Keys for the machine; they end its sleep.
  void send_input(std::span<const realtime::InputEvent> events);
  // The newest frame not drawn yet.
  std::optional<Frame> take_frame();

  // Frames handed to the page, and of those the ones drawn (the rest were replaced by a newer
  // one before the animation frame came).
  uint64_t frames_posted() const { return frames_posted_; }
  uint64_t frames_taken() const { return frames_taken_; }

 private:
  void take_keys() override;
  void sleep_for(realtime::Nanoseconds wait) override;
  void post(const Frame& frame);

  Page& page_;
  Machine* machine_ = nullptr;
  std::optional<realtime::Waiter> waiter_;
  std::function<void(realtime::Nanoseconds)> lead_changed_;
  bool started_ = false;
  std::vector<realtime::InputEvent> incoming_;
  std::optional<Frame> last_posted_;
  std::optional<Frame> newest_;
  uint64_t frames_posted_ = 0, frames_taken_ = 0;
};

}  // namespace pc::web
