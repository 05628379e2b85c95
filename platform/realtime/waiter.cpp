// Each look of a wait: the time now on both clocks, the keys moved into the keyboard; then a
// return (the keyboard changed, or the deadline came) or a sleep until the first thing due.
#include "platform/realtime/waiter.hpp"

#include <algorithm>

namespace pc::realtime {

Waiter::Waiter(FrontEnd& front) : front_(front), clock_(0, front.now()) {}

void Waiter::attach(Machine& machine) {
  machine_ = &machine;
  sink_.emplace(machine.keyboard());
}

MachineTime Waiter::wait_until(MachineTime deadline, bool waiting_for_key) {
  for (;;) {
    front_.attend();
    front_.take_keys();
    const Nanoseconds real_now = front_.now();
    clock_.catch_up(deadline, real_now);
    const MachineTime now = std::clamp(clock_.machine_time_at(real_now), machine_->now(), deadline);
    std::optional<Nanoseconds> sooner = front_.take_due(real_now);
    // Whatever changed the keyboard (a key, a release) ends the wait, so the machine looks.
    if (feeder_.pump(now, *sink_) || now >= deadline) return returning(now, real_now);

    if (const auto due = feeder_.next_due()) {
      const Nanoseconds release = clock_.real_time_of(*due);
      sooner = sooner ? std::min(*sooner, release) : release;
    }
    const std::optional<Nanoseconds> wake =
        pacing_.sleep_until(real_now, clock_.real_time_of(deadline), sooner, waiting_for_key);
    if (!wake) return returning(deadline, real_now);
    front_.sleep_for(std::max<Nanoseconds>(0, *wake - front_.now()));
  }
}

void Waiter::deliver_input(MachineTime now) {
  front_.take_keys();
  if (feeder_.waiting() > 0 || feeder_.next_due()) feeder_.pump(now, *sink_);
}

MachineTime Waiter::returning(MachineTime time, Nanoseconds real_now) {
  if (lead_changed_) lead_changed_(std::max<Nanoseconds>(0, clock_.real_time_of(time) - real_now));
  return time;
}

}  // namespace pc::realtime
