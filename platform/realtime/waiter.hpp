// The one wait loop of the front ends on the real clock. A front end's host hands the
// machine's waits and input deliveries to a Waiter, which maps machine time onto the real
// clock, paces the sleeps and feeds the keys; the front end says only how it sleeps until a
// wake time or until input arrives, and what else it attends to on the way (signals, a close,
// a terminal's lone Esc). So the terminal, the window and the web page wait alike, and
// nothing here needs threads, signals or file descriptors.
#pragma once

#include <functional>
#include <optional>

#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/realtime/key_feeder.hpp"
#include "platform/realtime/real_clock.hpp"
#include "platform/realtime/wait_pacing.hpp"

namespace pc::realtime {

using Nanoseconds = RealClock::Nanoseconds;

// What the waiter needs of the front end it waits for.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The real clock: CLOCK_MONOTONIC (a test's front end brings its own).
  virtual Nanoseconds now() const { return RealClock::monotonic_now(); }
  // At each look during a wait, before the clock is read: whatever the front end was told
  // meanwhile (a termination signal, the window closed) is dealt with; may throw to end the
  // run.
  virtual void attend() {}
  // Keys handed over since the last look go into the waiter's feeder (also when the machine
  // asks for input between waits).
  virtual void take_keys() {}
  // At real time `now`, anything of the front end's own that has fallen due is done (a lone
  // Esc's timeout); returns when the next thing of its own falls due.
  virtual std::optional<Nanoseconds> take_due(Nanoseconds /*now*/) { return std::nullopt; }
  // Sleeps for `wait` nanoseconds, or less once input arrives (which goes into the feeder,
  // or waits for take_keys).
  virtual void sleep_for(Nanoseconds wait) = 0;
};

class Waiter {
 public:
  // Machine time 0 is the front end's `now()` at construction.
  explicit Waiter(FrontEnd& front);

  void attach(Machine& machine);
  KeyFeeder& feeder() { return feeder_; }
  // `lead_changed` hears, at every return from a wait, how far the machine then runs ahead
  // of the real clock (the sound output places the samples rendered next by it).
  void report_lead_to(std::function<void(Nanoseconds)> lead_changed) {
    lead_changed_ = std::move(lead_changed);
  }

  // Host::wait_until and Host::deliver_input.
  MachineTime wait_until(MachineTime deadline, bool waiting_for_key);
  void deliver_input(MachineTime now);

 private:
  MachineTime returning(MachineTime time, Nanoseconds real_now);

  FrontEnd& front_;
  RealClock clock_;
  WaitPacing pacing_;
  KeyFeeder feeder_;
  std::function<void(Nanoseconds)> lead_changed_;
  Machine* machine_ = nullptr;
  std::optional<KeyboardSink> sink_;
};

}  // namespace pc::realtime
