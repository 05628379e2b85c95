// Text memory, CRT controller start address and the BIOS cursor of the colour text display.
#include "platform/display.hpp"

#include <algorithm>
#include <cstring>

namespace pc {

Display::Display() { set_mode_3(); }

void Display::write_crtc_data(uint8_t value) {
  if (crtc_index_ == crtc_start_address_high) start_high_ = value;
  if (crtc_index_ == crtc_start_address_low) start_low_ = value;
}

uint8_t Display::read_crtc_data() const {
  if (crtc_index_ == crtc_start_address_high) return start_high_;
  if (crtc_index_ == crtc_start_address_low) return start_low_;
  return 0xFF;
}

uint16_t Display::programmed_start() const {
  return static_cast<uint16_t>(start_high_ << 8 | start_low_);
}

void Display::set_mode_3() {
  for (std::size_t i = 0; i < memory_.size(); i += 2) {
    memory_[i] = 0x20;
    memory_[i + 1] = 0x07;
  }
  // The mode set reprograms the CRTC, so the new start shows at once, not at the next retrace.
  start_high_ = start_low_ = 0;
  latched_start_ = 0;
  cursor_row_ = cursor_column_ = 0;
  cursor_shape_ = default_cursor_shape;
}

void Display::set_cursor_position(uint8_t row, uint8_t column) {
  cursor_row_ = std::min<uint8_t>(row, screen_rows - 1);
  cursor_column_ = std::min<uint8_t>(column, screen_columns - 1);
}

void Display::line_feed() {
  if (cursor_row_ + 1 < screen_rows) {
    ++cursor_row_;
    return;
  }
  // Scroll page 0 (rows 0-24 of text memory) up one row; the new bottom row is blank in the
  // attribute under the cursor, as the BIOS teletype does it.
  const std::size_t row_bytes = screen_columns * 2;
  const uint8_t fill_attribute = memory_[(cursor_row_ * screen_columns + cursor_column_) * 2 + 1];
  std::memmove(memory_.data(), memory_.data() + row_bytes, row_bytes * (screen_rows - 1));
  uint8_t* last = memory_.data() + row_bytes * (screen_rows - 1);
  for (std::size_t i = 0; i < row_bytes; i += 2) {
    last[i] = 0x20;
    last[i + 1] = fill_attribute;
  }
}

void Display::teletype(uint8_t ch) {
  switch (ch) {
    case '\r': cursor_column_ = 0; return;
    case '\n': line_feed(); return;
    case 0x08:
      if (cursor_column_ > 0) --cursor_column_;
      return;
    case 0x07: return;  // the bell: no speaker here
    default: break;
  }
  memory_[(cursor_row_ * screen_columns + cursor_column_) * 2] = ch;
  if (++cursor_column_ == screen_columns) {
    cursor_column_ = 0;
    line_feed();
  }
}

// The CRTC wraps the start address within text memory, and the 25 rows after it may wrap
// around the end: then the rest of them comes from Cell 0.
Display::Visible Display::visible_from(uint16_t start) {
  const std::size_t first = start % cells;
  return {first, std::min(cells - first, shown_cells)};
}

Frame Display::frame(MachineTime time, uint64_t number) const {
  Frame f;
  f.time = time;
  f.number = number;
  f.display_start = latched_start_;
  const Visible v = visible_from(latched_start_);
  std::memcpy(f.cells.data(), &memory_[v.first * 2], v.before_wrap * 2);
  std::memcpy(f.cells.data() + v.before_wrap * 2, memory_.data(),
              (shown_cells - v.before_wrap) * 2);
  f.cursor_row = cursor_row_;
  f.cursor_column = cursor_column_;
  f.cursor_shape = cursor_shape_;
  return f;
}

bool Display::would_show(const Frame& frame) const {
  const uint16_t start = programmed_start();
  if (frame.display_start != start || frame.cursor_row != cursor_row_ ||
      frame.cursor_column != cursor_column_ || frame.cursor_shape != cursor_shape_)
    return false;
  const Visible v = visible_from(start);
  return std::memcmp(frame.cells.data(), &memory_[v.first * 2], v.before_wrap * 2) == 0 &&
         std::memcmp(frame.cells.data() + v.before_wrap * 2, memory_.data(),
                     (shown_cells - v.before_wrap) * 2) == 0;
}

}  // namespace pc
