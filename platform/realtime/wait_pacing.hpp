// How a front end on the real clock spends one of the machine's waits: it sleeps until the
// first thing due, or runs the machine ahead to the deadline without sleeping, where a
// wake-up would cost more than it is worth.
#pragma once

#include <optional>

#include "platform/realtime/real_clock.hpp"

namespace pc::realtime {

class WaitPacing {
 public:
  using Nanoseconds = RealClock::Nanoseconds;

  // A wait shorter than a wake-up costs (the two edges of the retrace are 64 µs apart) is not
  // slept: the machine runs that much ahead of real time and the next wait sleeps the longer
  // for it, as the mapping to real time is absolute.
  static constexpr Nanoseconds short_wait = 300'000;
  // While the program waits for a key, the machine wakes for each tick of the music's 50 Hz
  // timer, and each wake-up costs the kernel and libc more than the tick itself. Every other
  // such wait, at most a tick long, is not slept: the machine runs that tick up to 20 ms
  // ahead of the real clock and wakes once per two ticks. Nothing is shown late for it (a key
  // still ends the next sleep at once), and the screen only changes there through a handler.
  static constexpr Nanoseconds tick_ahead = 20'500'000;

  // The wait ends at real time `deadline`; `sooner` is anything else due before it (a key's
  // release, the end of a lone Esc). Returns the real time to sleep until, or nothing when the
  // host should return the deadline at once, ahead of real time `now`.
  std::optional<Nanoseconds> sleep_until(Nanoseconds now, Nanoseconds deadline,
                                         std::optional<Nanoseconds> sooner, bool waiting_for_key) {
    if (sooner && *sooner < deadline) {
      ran_ahead_ = false;
      return *sooner;
    }
    if (deadline - now < short_wait) return std::nullopt;
    if (waiting_for_key && !ran_ahead_ && deadline - now <= tick_ahead) {
      ran_ahead_ = true;
      return std::nullopt;
    }
    ran_ahead_ = false;
    return deadline;
  }

 private:
  bool ran_ahead_ = false;  // the last wait for a key was a tick not slept
};

}  // namespace pc::realtime
