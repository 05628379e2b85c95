// Frames onto the canvas's bytes through the rasterizer's redraw: a cursor blink or a typed
// character costs the dots of a cell or two, not the whole picture.
#include "platform/web/page_picture.hpp"

#include <algorithm>

#include "platform/vga/vga_palette.hpp"

namespace pc::web {

// Keeps three things in step from call to call: the last frame, its palette dots and their RGBA
// bytes. Each draw updates the dots, bounds the changed cells and converts only that rectangle.
PagePicture::PagePicture() {
  // Alpha is set once here, as draw writes only the three colour bytes.
  for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
}

DotRectangle PagePicture::draw(const Frame& frame) {
  const BlinkPhase blink = blink_phase(frame.number);
  VgaCells changed;
  if (shown_) {
    changed = redraw_vga_picture(*shown_, blink_phase(shown_->number), frame, blink, picture_);
  } else {
    draw_vga_picture(frame, picture_, blink);
    changed.set();
  }
  // Only after the redraw, which needs the old frame to match picture_.
  shown_ = frame;
  // Inverted bounds: the first changed cell sets all four, and bottom stays -1 if none changed.
  int top = screen_rows, bottom = -1, left = screen_columns, right = -1;
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      if (!changed[static_cast<std::size_t>(row * screen_columns + column)]) continue;
      top = std::min(top, row), bottom = std::max(bottom, row);
      left = std::min(left, column), right = std::max(right, column);
    }
  }
  if (bottom < 0) return {};
  // Row 2, column 5 alone gives x 45, y 32, 9 x 16 dots.
  const DotRectangle dots{left * vga_cell_width, top * vga_cell_height,
                          (right - left + 1) * vga_cell_width,
                          (bottom - top + 1) * vga_cell_height};
  // Unchanged cells inside the rectangle just get the same bytes again.
  for (int y = dots.y; y < dots.y + dots.height; ++y) {
    for (int x = dots.x; x < dots.x + dots.width; ++x) {
      const std::size_t dot = static_cast<std::size_t>(y * vga_picture_width + x);
      const uint32_t colour = vga_palette[picture_[dot] & 0x0F];
      rgba_[4 * dot] = static_cast<uint8_t>(colour >> 16);
      rgba_[4 * dot + 1] = static_cast<uint8_t>(colour >> 8);
      rgba_[4 * dot + 2] = static_cast<uint8_t>(colour);
    }
  }
  return dots;
}

}  // namespace pc::web
