// The colour text display: 32 KiB of text memory at B800, the CRT controller's start address
// registers, and the BIOS cursor (position and shape). Timing lives in crt_timing.hpp; the
// machine latches the start address at each retrace start and builds the frame from here.
//
//   port 0x3D4  CRTC index (write)
//   port 0x3D5  CRTC data for the selected register:
//                 0x0C start address high byte, 0x0D start address low byte
//   The start address counts Cells; the CRTC wraps it within the 16,384 Cells of memory.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.hpp"

namespace pc {

constexpr uint16_t default_cursor_shape = 0x0607;

class Display {
 public:
  static constexpr std::size_t cells = text_memory_bytes / 2;

  Display();

  uint8_t* text_memory() { return memory_.data(); }
  const uint8_t* text_memory() const { return memory_.data(); }

  void write_crtc_index(uint8_t index) { crtc_index_ = index; }
  void write_crtc_data(uint8_t value);
  uint8_t read_crtc_data() const;

  // The start address as last programmed, and as the CRTC shows it (latched at a retrace).
  uint16_t programmed_start() const;
  uint16_t display_start() const { return latched_start_; }
  void latch_display_start() { latched_start_ = programmed_start(); }

  // INT 10h function 00h, mode 3: blank memory, start 0, cursor home with the default shape.
  void set_mode_3();

  void set_cursor_shape(uint16_t shape) { cursor_shape_ = shape; }
  uint16_t cursor_shape() const { return cursor_shape_; }
  uint8_t cursor_row() const { return cursor_row_; }
  uint8_t cursor_column() const { return cursor_column_; }
  void set_cursor_position(uint8_t row, uint8_t column);

  // The teletype output that DOS print string uses: a character goes into the Cell at the
  // cursor and keeps that Cell's attribute; CR, LF, BS and BEL act; row 25 scrolls page 0.
  void teletype(uint8_t ch);

  // The 25 rows from the latched start address, with the cursor, as the screen shows them.
  Frame frame(MachineTime time, uint64_t number) const;
  // Whether the next retrace would show `frame`'s picture again: the same Cells from the
  // start address as programmed (it is latched there), the same cursor.
  bool would_show(const Frame& frame) const;

 private:
  static constexpr std::size_t shown_cells = screen_columns * screen_rows;
  // The shown Cells from a start address: `before_wrap` of them from Cell `first`, the rest
  // from Cell 0.
  struct Visible {
    std::size_t first, before_wrap;
  };
  static Visible visible_from(uint16_t start);
  void line_feed();

  std::array<uint8_t, text_memory_bytes> memory_{};
  uint8_t crtc_index_ = 0;
  uint8_t start_high_ = 0, start_low_ = 0;
  uint16_t latched_start_ = 0;
  uint16_t cursor_shape_ = default_cursor_shape;
  uint8_t cursor_row_ = 0, cursor_column_ = 0;
};

}  // namespace pc
