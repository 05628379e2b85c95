// Channel 0 of the 8254: reload value and the deadlines of IRQ 0.
#include "platform/timer.hpp"

namespace pc {

void Timer::write_reload_byte(uint8_t value, MachineTime now) {
  if (!high_byte_next_) {
    // The low byte only waits here: reload_ and the deadlines stay as they were until the high
    // byte comes.
    low_byte_ = value;
    high_byte_next_ = true;
    return;
  }
  high_byte_next_ = false;
  const uint32_t count = static_cast<uint32_t>(value) << 8 | low_byte_;
  reload_ = count == 0 ? 65536 : count;
  programmed_at_ = now;
  next_deadline_ = now + period();
  if (reload_listener_) reload_listener_(now, reload_);
}

bool Timer::pass_deadlines(MachineTime now) {
  if (next_deadline_ > now) return false;
  // With now 2.5 periods past the deadline this gives 2 + 1 = 3, so the new deadline lands after
  // now.
  const MachineTime missed = (now - next_deadline_) / period() + 1;
  next_deadline_ += missed * period();
  return true;
}

}  // namespace pc
