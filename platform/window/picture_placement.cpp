// The picture's scale and place in the window. A 4:3 monitor showed the 720 x 400 picture
// 720 x 540 in square measure; stretched to that shape, any size will do, so the window is
// as large as fits.
#include "platform/window/picture_placement.hpp"

#include <algorithm>

#include "platform/vga/vga_picture.hpp"

namespace pc::window {
namespace {

constexpr int monitor_height = vga_picture_width * 3 / 4;  // 540

int shape_height(PictureShape shape) {
  return shape == PictureShape::square_dots ? vga_picture_height : monitor_height;
}

// The largest rectangle of 4 x 3 steps, so that it is 4:3 exactly and a window of its size
// is filled by it.
Placement largest_4_3(int width, int height) {
  const int step = std::min(width / 4, height / 3);
  return {.width = 4 * step, .height = 3 * step};
}

}  // namespace

int largest_whole_scale(int width, int height, PictureShape shape) {
  return std::max(1, std::min(width / vga_picture_width, height / shape_height(shape)));
}

Placement window_size(int scale, PictureShape shape) {
  return {.width = vga_picture_width * scale, .height = shape_height(shape) * scale};
}

Placement window_size_on(int width, int height, PictureShape shape) {
  if (shape == PictureShape::square_dots)
    return window_size(largest_whole_scale(width, height, shape), shape);
  const Placement fits = largest_4_3(width, height);
  return fits.width < vga_picture_width ? window_size(1, shape) : fits;
}

Placement place_picture(int width, int height, PictureShape shape) {
  Placement p;
  if (shape == PictureShape::square_dots) {
    const int scale = largest_whole_scale(width, height, shape);
    p.width = vga_picture_width * scale;
    p.height = vga_picture_height * scale;
  } else {
    p = largest_4_3(width, height);
  }
  p.x = (width - p.width) / 2;
  p.y = (height - p.height) / 2;
  return p;
}

}  // namespace pc::window
