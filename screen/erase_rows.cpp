// The bottom-up erase of a question screen: two frames a row, each row filled with zero
// bytes (character 0x00 in black on black) so nothing of it shows.
#include <algorithm>

#include "platform/pc.hpp"
#include "screen/text_mode.hpp"
#include "screen/transitions.hpp"

void erase_rows(int row_count, int bottom_row) {
  for (int row = bottom_row; row > bottom_row - row_count; --row) {
    wait_retrace_or_escape();
    wait_retrace_or_escape();
    uint8_t* cells = pc::text_memory() + cell_offset(row, 0);
    std::fill(cells, cells + row_bytes, uint8_t{0});
  }
}
