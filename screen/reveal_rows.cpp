// The row-by-row reveal: each row of an image is written in white characters, turns light
// grey two frames later and takes its own colours one frame after that, so the screen seems
// to be printed with a flash, four frames a row.
#include <algorithm>

#include "platform/pc.hpp"
#include "screen/text_mode.hpp"
#include "screen/transitions.hpp"

namespace {

constexpr uint8_t first_flash_attribute = 0x0F;   // white
constexpr uint8_t second_flash_attribute = 0x07;  // light grey

void write_row_characters(uint8_t* row, const uint8_t* image_row, uint8_t attribute) {
  for (int column = 0; column < row_cells; ++column) {
    row[2 * column] = image_row[2 * column];
    row[2 * column + 1] = attribute;
  }
}

void set_row_attributes(uint8_t* row, uint8_t attribute) {
  for (int column = 0; column < row_cells; ++column) row[2 * column + 1] = attribute;
}

}  // namespace

void reveal_rows(ScreenImage image, int row_count, int destination_row) {
  for (int i = 0; i < row_count; ++i) {
    const uint8_t* image_row = image.subspan(i * row_bytes, row_bytes).data();
    uint8_t* row = pc::text_memory() + cell_offset(destination_row + i, 0);
    wait_retrace_or_escape();
    write_row_characters(row, image_row, first_flash_attribute);
    wait_retrace_or_escape();
    wait_retrace_or_escape();
    set_row_attributes(row, second_flash_attribute);
    wait_retrace_or_escape();
    std::copy(image_row, image_row + row_bytes, row);
  }
}
