// The picture's scale and place: whole-number scales that fit, centred on black, and the
// 4:3 shape of a monitor of the time.
#include <gtest/gtest.h>

#include "platform/window/picture_placement.hpp"

namespace pc::window {
namespace {

TEST(PicturePlacement, LargestWholeScaleThatFits) {
  struct Case {
    int width, height;
    PictureShape shape;
    int scale;
  };
  // clang-format off
  const Case cases[] = {
      {.width = 1920, .height = 1080, .shape = PictureShape::square_dots, .scale = 2},
      {.width = 1920, .height = 1200, .shape = PictureShape::square_dots, .scale = 2},
      {.width = 2560, .height = 1440, .shape = PictureShape::square_dots, .scale = 3},
      {.width = 3840, .height = 2160, .shape = PictureShape::square_dots, .scale = 5},
      {.width = 1440, .height = 799, .shape = PictureShape::square_dots, .scale = 1},
      {.width = 800, .height = 600, .shape = PictureShape::square_dots, .scale = 1},
      {.width = 640, .height = 480, .shape = PictureShape::square_dots, .scale = 1},  // never 0
      {.width = 1920, .height = 1080, .shape = PictureShape::monitor_4_3, .scale = 2},
      {.width = 2560, .height = 1600, .shape = PictureShape::monitor_4_3, .scale = 2},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(largest_whole_scale(c.width, c.height, c.shape), c.scale)
        << c.width << "x" << c.height;
  EXPECT_EQ(window_size(2, PictureShape::square_dots), (Placement{.width = 1440, .height = 800}));
  EXPECT_EQ(window_size(2, PictureShape::monitor_4_3), (Placement{.width = 1440, .height = 1080}));
}

// The window opened on a desktop: square dots at the largest whole scale; stretched, the
// largest 4:3 picture, which full screen shows as well. A 1600 x 1000 desktop gives a
// 1440 x 800 window, stretched one that fills the height, not 720 x 540.
TEST(PicturePlacement, TheWindowOpensAsLargeAsTheShapeAllows) {
  struct Case {
    int width, height;
    PictureShape shape;
    Placement window;
  };
  // clang-format off
  const Case cases[] = {
      {.width = 1600, .height = 1000, .shape = PictureShape::square_dots,
       .window = {.width = 1440, .height = 800}},
      {.width = 1600, .height = 1000, .shape = PictureShape::monitor_4_3,
       .window = {.width = 1332, .height = 999}},
      {.width = 1600, .height = 900, .shape = PictureShape::monitor_4_3,
       .window = {.width = 1200, .height = 900}},
      {.width = 1920, .height = 1048, .shape = PictureShape::monitor_4_3,
       .window = {.width = 1396, .height = 1047}},
      {.width = 1024, .height = 768, .shape = PictureShape::monitor_4_3,
       .window = {.width = 1024, .height = 768}},
      {.width = 1000, .height = 2000, .shape = PictureShape::monitor_4_3,
       .window = {.width = 1000, .height = 750}},
      // Never below the smallest window, whatever the desktop.
      {.width = 640, .height = 480, .shape = PictureShape::monitor_4_3,
       .window = {.width = 720, .height = 540}},
      {.width = 640, .height = 480, .shape = PictureShape::square_dots,
       .window = {.width = 720, .height = 400}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Placement window = window_size_on(c.width, c.height, c.shape);
    EXPECT_EQ(window, c.window) << c.width << "x" << c.height;
    // The picture fills the window it opens, and is the one full screen shows.
    const Placement filled{.width = window.width, .height = window.height};
    EXPECT_EQ(place_picture(window.width, window.height, c.shape), filled)
        << c.width << "x" << c.height;
    if (c.shape == PictureShape::monitor_4_3 && c.width >= 720) {
      const Placement full = place_picture(c.width, c.height, c.shape);
      EXPECT_EQ(full.width, window.width);
      EXPECT_EQ(full.height, window.height);
    }
  }
}

TEST(PicturePlacement, CentredAtAWholeScaleOrStretchedTo4By3) {
  struct Case {
    int width, height;
    PictureShape shape;
    Placement placement;
  };
  // clang-format off
  const Case cases[] = {
      {.width = 1440, .height = 800, .shape = PictureShape::square_dots,
       .placement = {.x = 0, .y = 0, .width = 1440, .height = 800}},
      {.width = 1600, .height = 900, .shape = PictureShape::square_dots,
       .placement = {.x = 80, .y = 50, .width = 1440, .height = 800}},
      // Wide enough for three but not tall enough: two, with black bars all round.
      {.width = 2200, .height = 1000, .shape = PictureShape::square_dots,
       .placement = {.x = 380, .y = 100, .width = 1440, .height = 800}},
      {.width = 1001, .height = 700, .shape = PictureShape::square_dots,
       .placement = {.x = 140, .y = 150, .width = 720, .height = 400}},
      {.width = 1920, .height = 1080, .shape = PictureShape::monitor_4_3,
       .placement = {.x = 240, .y = 0, .width = 1440, .height = 1080}},
      {.width = 800, .height = 1000, .shape = PictureShape::monitor_4_3,
       .placement = {.x = 0, .y = 200, .width = 800, .height = 600}},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(place_picture(c.width, c.height, c.shape), c.placement) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace pc::window
