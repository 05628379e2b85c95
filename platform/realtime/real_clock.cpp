// The mapping between machine time (14.31818 MHz crystal ticks) and CLOCK_MONOTONIC,
// exact in integers: 128-bit products so that hours of run time neither overflow nor drift.
#include "platform/realtime/real_clock.hpp"

#include <time.h>

namespace pc::realtime {

RealClock::RealClock(MachineTime machine_start, Nanoseconds real_start)
    : anchor_machine_(machine_start), anchor_real_(real_start) {}

RealClock::Nanoseconds RealClock::real_time_of(MachineTime time) const {
  if (time <= anchor_machine_) {
    const unsigned __int128 back =
        static_cast<unsigned __int128>(anchor_machine_ - time) * 1'000'000'000u;
    return anchor_real_ - static_cast<Nanoseconds>(back / crystal_hz);
  }
  const unsigned __int128 ahead =
      static_cast<unsigned __int128>(time - anchor_machine_) * 1'000'000'000u;
  // Rounded up, so that waking at this real time is never before the machine time.
  return anchor_real_ + static_cast<Nanoseconds>((ahead + crystal_hz - 1) / crystal_hz);
}

MachineTime RealClock::machine_time_at(Nanoseconds real) const {
  if (real <= anchor_real_) return anchor_machine_;
  const unsigned __int128 elapsed =
      static_cast<unsigned __int128>(real - anchor_real_) * crystal_hz;
  return anchor_machine_ + static_cast<MachineTime>(elapsed / 1'000'000'000u);
}

bool RealClock::catch_up(MachineTime deadline, Nanoseconds now) {
  if (now - real_time_of(deadline) <= max_lag) return false;
  anchor_machine_ = deadline;
  anchor_real_ = now;
  return true;
}

RealClock::Nanoseconds RealClock::monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanoseconds>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace pc::realtime
