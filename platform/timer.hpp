// The 8254 timer's channel 0, which drives IRQ 0. Only the reload value is programmable
// here: the channel keeps its rate-generator mode and low-then-high access mode.
//
//   port 0x40  channel 0 reload value: low byte, then high byte (a flip-flop picks which);
//              0 means 65,536. Power-on value 65,536 (18.2 Hz), counted from time 0.
// Requests fall on absolute deadlines counted from the reload's programming,
// t_programmed + k * reload timer clocks, so a late handler never shifts the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/machine.hpp"

namespace pc {

class Timer {
 public:
  void write_reload_byte(uint8_t value, MachineTime now);
  uint32_t reload() const { return reload_; }  // 1 .. 65,536
  MachineTime programmed_at() const { return programmed_at_; }

  // Hears of every reload value as its high byte is written, with the time: for tools that
  // trace the program, which may program several within one tick.
  using ReloadListener = std::function<void(MachineTime when, uint32_t reload)>;
  void set_reload_listener(ReloadListener listener) { reload_listener_ = std::move(listener); }

  // The earliest deadline not yet passed.
  MachineTime next_deadline() const { return next_deadline_; }
  // Moves past every deadline at or before `now`; true if there was one (an IRQ 0 request).
  bool pass_deadlines(MachineTime now);

 private:
  MachineTime period() const { return reload_ * ticks_per_timer_clock; }

  uint32_t reload_ = 65536;
  MachineTime programmed_at_ = 0;
  MachineTime next_deadline_ = 65536 * ticks_per_timer_clock;
  bool high_byte_next_ = false;
  uint8_t low_byte_ = 0;
  ReloadListener reload_listener_;
};

}  // namespace pc
