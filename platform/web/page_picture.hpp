// The canvas's picture: the VGA rasterizer's 720 x 400 dots of the newest frame as RGBA bytes,
// which the page puts into the canvas as they are. Each frame is drawn over the one before,
// only the cells that can differ, and says which rectangle of dots it changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/machine.hpp"
#include "platform/vga/vga_picture.hpp"

namespace pc::web {

struct DotRectangle {
  int x = 0, y = 0, width = 0, height = 0;  // empty: nothing changed
  bool empty() const { return width == 0 || height == 0; }
};

class PagePicture {
 public:
  PagePicture();
  // Draws `frame` (blink phases by its number) and returns the dots that changed.
  DotRectangle draw(const Frame& frame);
  // Four bytes a dot (R, G, B, 255), row by row from the top left.
  const uint8_t* rgba() const { return rgba_.data(); }

 private:
  VgaPicture picture_{};
  std::optional<Frame> shown_;
  std::array<uint8_t, vga_picture_width * vga_picture_height * 4> rgba_{};
};

}  // namespace pc::web
