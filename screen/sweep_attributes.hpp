// The colour sweep that brings the exit lines into view: a window of five attributes moves
// one Cell a frame along text memory, and every Cell it has passed stays white.
#pragma once

#include <cstdint>

// Sweeps the window from Cell `start_cell` - 5 for `steps` frames. Waits with wait_retrace
// only (no Esc watch), so it runs with interrupts masked.
void sweep_attributes(uint16_t start_cell, uint16_t steps);
