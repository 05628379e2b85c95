// The logo's entrance: the display start is moved off the top of text memory, the logo is
// copied into rows 0-9 while they are out of sight, and the display start then comes back
// one row a frame so that the logo comes down from the top edge, its last row first.
#include <algorithm>

#include "data/screen_images.hpp"
#include "platform/pc.hpp"
#include "screen/text_mode.hpp"
#include "screen/transitions.hpp"

void slide_in_logo() {
  constexpr uint16_t hidden_start = 880;  // shows rows 11-35, blank at this point
  wait_retrace_or_escape();
  uint16_t display_start = hidden_start;
  set_display_start(display_start);
  wait_retrace_or_escape();
  std::copy(logo_image.begin(), logo_image.end(), pc::text_memory());
  for (int step = 0; step < 11; ++step) {
    wait_retrace_or_escape();
    display_start -= row_cells;
    set_display_start(display_start);
  }
}
