// The machine's own BIOS handler for INT 08h, in the vector table from power-on until the
// program installs its own: it counts the time-of-day tick and sends the end of interrupt.
#pragma once

namespace pc {

void bios_timer_handler();

}  // namespace pc
