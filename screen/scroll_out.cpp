// The last screen's exit: the display start climbs 80 Cells a frame for 25 frames, so the
// whole screen moves up and away and the blank rows 25-49 fill it. Nothing is cleared.
#include "screen/text_mode.hpp"
#include "screen/transitions.hpp"

void scroll_out() {
  uint16_t display_start = 0;
  for (int step = 0; step < 25; ++step) {
    wait_retrace();
    display_start += row_cells;
    set_display_start(display_start);
  }
}
