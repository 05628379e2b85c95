// The CPU's interrupt flag, the 8259's state for IRQ 0 and the interrupt vector table.
//
//   port 0x20  8259 command: 0x20 is the non-specific end of interrupt (EOI)
// IRQ 0 (INT 08h) is taken only when the flag is set and no IRQ 0 is in service; one request
// that cannot be taken yet stays latched (the 8259's request register holds one, not more).
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.hpp"

namespace pc {

class InterruptController {
 public:
  InterruptController();

  void set_interrupt_flag(bool enabled) { interrupt_flag_ = enabled; }
  bool interrupt_flag() const { return interrupt_flag_; }

  void request() { requested_ = true; }
  bool requested() const { return requested_; }
  bool in_service() const { return in_service_; }
  // A request is latched, the flag is set and IRQ 0 is not in service.
  bool can_take() const { return requested_ && interrupt_flag_ && !in_service_; }
  bool could_take_new() const { return interrupt_flag_ && !in_service_; }
  // Taking it: the request clears, IRQ 0 goes in service, the flag clears (as INT does).
  void take();
  void write_command(uint8_t value);

  InterruptHandler vector(uint8_t number) const { return vectors_[number]; }
  void set_vector(uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

 private:
  std::array<InterruptHandler, 256> vectors_{};
  bool interrupt_flag_ = true;
  bool requested_ = false;
  bool in_service_ = false;
};

}  // namespace pc
