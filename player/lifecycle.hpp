// The player's IRQ 0 handler, installed by player_start in mode 0 and removed by
// player_stop. Nothing calls it but the timer interrupt.
#pragma once

void timer_handler();
