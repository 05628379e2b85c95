// The canvas's bytes: every frame drawn over the one before is, dot for dot, the rasterizer's
// picture of that frame, and the rectangle said to have changed holds every changed dot.
#include "platform/web/page_picture.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vga/vga_palette.hpp"

namespace pc::web {
namespace {

Frame frame_with(char c, int row, int column, uint64_t number) {
  Frame frame;
  for (std::size_t i = 0; i < frame.cells.size(); i += 2)
    frame.cells[i] = ' ', frame.cells[i + 1] = 0x07;
  frame.cells[2 * (row * screen_columns + column)] = static_cast<uint8_t>(c);
  frame.cursor_row = 3, frame.cursor_column = 4;
  frame.number = number;
  return frame;
}

std::vector<uint8_t> rasterizer_rgba(const Frame& frame) {
  VgaPicture picture;
  draw_vga_picture(frame, picture, blink_phase(frame.number));
  std::vector<uint8_t> rgba;
  for (const uint8_t dot : picture) {
    const uint32_t colour = vga_palette[dot];
    rgba.insert(rgba.end(), {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour), 255});
  }
  return rgba;
}

TEST(PagePicture, EachFrameDrawnOverTheLastIsTheRasterizersPictureOfIt) {
  PagePicture picture;
  const Frame frames[] = {frame_with('A', 0, 0, 0), frame_with('B', 10, 20, 1),
                          frame_with('B', 10, 20, 16) /* the cursor blinks off */,
                          frame_with('B', 10, 20, 17)};
  const DotRectangle expected[] = {
      {0, 0, 720, 400}, {0, 0, 21 * 9, 11 * 16}, {4 * 9, 3 * 16, 9, 16}, {}};
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    const DotRectangle dots = picture.draw(frames[i]);
    EXPECT_EQ(dots.x, expected[i].x);
    EXPECT_EQ(dots.y, expected[i].y);
    EXPECT_EQ(dots.width, expected[i].width);
    EXPECT_EQ(dots.height, expected[i].height);
    const std::vector<uint8_t> want = rasterizer_rgba(frames[i]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), picture.rgba()));
  }
}

}  // namespace
}  // namespace pc::web
