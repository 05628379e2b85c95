// Machine time on the real clock: the machine's crystal ticks mapped onto CLOCK_MONOTONIC from
// an anchor taken at start. When the machine falls far behind real time (the process was
// stopped, or the machine could not keep up) the anchor moves instead of the machine racing.
#pragma once

#include <cstdint>

#include "platform/machine.hpp"

namespace pc::realtime {

class RealClock {
 public:
  using Nanoseconds = int64_t;  // CLOCK_MONOTONIC in nanoseconds

  // Further behind than this and the clock re-anchors rather than catch up.
  static constexpr Nanoseconds max_lag = 100'000'000;

  RealClock(MachineTime machine_start, Nanoseconds real_start);

  Nanoseconds real_time_of(MachineTime time) const;
  MachineTime machine_time_at(Nanoseconds real) const;  // never before the anchor

  // Before a wait for `deadline`: if real time `now` is already more than max_lag past the
  // deadline, `deadline` becomes the machine time of `now`. Returns true when it re-anchored.
  bool catch_up(MachineTime deadline, Nanoseconds now);

  static Nanoseconds monotonic_now();

 private:
  MachineTime anchor_machine_;
  Nanoseconds anchor_real_;
};

}  // namespace pc::realtime
