// Interrupt flag, IRQ 0 request and in-service state, and the vector table.
#include "platform/interrupt_controller.hpp"

#include "platform/bios_timer_handler.hpp"

namespace pc {

InterruptController::InterruptController() {
  vectors_[timer_interrupt_vector] = bios_timer_handler;
}

void InterruptController::take() {
  requested_ = false;
  in_service_ = true;
  interrupt_flag_ = false;
}

void InterruptController::write_command(uint8_t value) {
  if (value == pic_end_of_interrupt) in_service_ = false;
}

}  // namespace pc
