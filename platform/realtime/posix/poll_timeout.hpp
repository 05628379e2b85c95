// A wait in nanoseconds as the timeout that ppoll() and epoll_pwait2() take, so that the
// POSIX front ends sleep to the nanosecond the waiter asks for.
#pragma once

#include <time.h>

#include "platform/realtime/real_clock.hpp"

namespace pc::realtime {

inline timespec poll_timeout(RealClock::Nanoseconds wait) {
  return {static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
}

}  // namespace pc::realtime
