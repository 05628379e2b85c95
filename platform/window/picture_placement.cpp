// The picture's scale and place in the window. A 4:3 monitor showed the 720 x 400 picture
// 720 x 540 in square measure, so that shape keeps a whole horizontal scale too.
#include "platform/window/picture_placement.hpp"

#include <algorithm>

#include "platform/vga/vga_picture.hpp"

namespace pc::window {
namespace {

constexpr int monitor_height = vga_picture_width * 3 / 4;  // 540

int shape_height(PictureShape shape) {
  return shape == PictureShape::square_dots ? vga_picture_height : monitor_height;
}

}  // namespace

int largest_whole_scale(int width, int height, PictureShape shape) {
  return std::max(1, std::min(width / vga_picture_width, height / shape_height(shape)));
}

Placement window_size(int scale, PictureShape shape) {
  return {.width = vga_picture_width * scale, .height = shape_height(shape) * scale};
}

Placement place_picture(int width, int height, PictureShape shape) {
  Placement p;
  if (shape == PictureShape::square_dots) {
    const int scale = largest_whole_scale(width, height, shape);
    p.width = vga_picture_width * scale;
    p.height = vga_picture_height * scale;
  } else if (width * 3 <= height * 4) {
    p.width = width;
    p.height = width * 3 / 4;
  } else {
    p.height = height;
    p.width = height * 4 / 3;
  }
  p.x = (width - p.width) / 2;
  p.y = (height - p.height) / 2;
  return p;
}

}  // namespace pc::window
