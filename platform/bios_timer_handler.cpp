// The BIOS timer handler: the tick count the machine keeps, then the EOI through the port,
// as a handler on the PC does it.
#include "platform/bios_timer_handler.hpp"

#include "platform/machine.hpp"

namespace pc {

void bios_timer_handler() {
  current_machine().count_bios_tick();
  port_out(pic_command_port, pic_end_of_interrupt);
}

}  // namespace pc
