// Animated GIFs of VGA pictures, read back with giflib: spans of at least 2/100 s on the
// real clock with the rounding carried, pictures as they stood at each span's start,
// changed rectangles, the palette and the loop.
#include "tools/images/animated_gif.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/image_readers.hpp"

namespace {

// A hundredth of a second to the tick below (143,181.8 ticks), and a 70.087 Hz frame.
constexpr pc::MachineTime hundredth = pc::crystal_hz / 100;
// At about 1.43 hundredths a frame is shorter than the two hundredths a GIF span must last, so a
// screen that changes every frame cannot get a GIF frame for each change. The cases below are
// built on that mismatch.
constexpr pc::MachineTime frame_ticks = 204'293;

// The process id keeps test processes that run at once apart, and `name` keeps the tests of one
// process apart.
std::filesystem::path temporary_file(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("quarn-gif-" + std::to_string(::getpid()) + "-" + name);
}

// A picture told apart by one dot at (x, y) in colour `colour`.
pc::VgaPicture marked(int x, int y, uint8_t colour) {
  // The braces zero the picture, so every dot but the marked one is colour 0; a `colour` of 0
  // would leave nothing to tell it by.
  pc::VgaPicture picture{};
  picture[y * pc::vga_picture_width + x] = colour;
  return picture;
}

struct Added {
  pc::MachineTime time;
  int picture;  // index into the case's pictures
};

// `count` pictures, a new one every three frames from `start`, the four pictures in turn.
std::vector<Added> every_third_frame(pc::MachineTime start, int count) {
  // Taking k % 4 makes neighbours differ, so no two of them merge into one longer span. With a
  // count of 10 the last is k = 9, picture 1, added 27 frames after `start`.
  std::vector<Added> added;
  for (int k = 0; k < count; ++k) added.push_back({start + 3 * k * frame_ticks, k % 4});
  return added;
}

// The two expected lists run in parallel, one entry for each GIF frame, so they must have equal
// lengths. `end` is the time given to finish(), which closes the last span.
struct SpanCase {
  const char* what;
  std::vector<Added> added;
  pc::MachineTime end;
  std::vector<int> expected_pictures;  // shown by each GIF frame
  std::vector<int> expected_delays;
};

// Each case is written, read back and compared by delay and by picture. For the carried rounding,
// pictures change at 4.28, 8.56, 12.84 and 17.12 hundredths, which round to 4, 9, 13 and 17: the
// delays are the differences 4, 5, 4 and 4, and all ten add up to 43, the rounded end. Rounding
// each span by itself would give 4 every time and end at 40. The flash at 10 is stretched to end
// at 12, and the span after it gives up the time: 30 - 12 = 18.
TEST(AnimatedGif, SpansKeepTheRealTimeAndShowTheScreenAsItStoodAtTheirStart) {
  const std::vector<pc::VgaPicture> pictures = {marked(0, 0, 1), marked(1, 0, 2), marked(2, 0, 3),
                                                marked(3, 0, 4)};
  // clang-format off
  const SpanCase cases[] = {
      {.what = "changes every frame: spans of two hundredths, the frame standing at each start",
       .added = {{0, 0}, {frame_ticks, 1}, {2 * frame_ticks, 2}, {3 * frame_ticks, 3}},
       .end = 4 * frame_ticks,
       // frames start at 0, 1.43, 2.85, 4.28 (rounded 0, 1, 3, 4): spans start at 0, 2 (frame
       // 1 stands) and 4 (frame 3 stands); frame 2 stood at no span start
       .expected_pictures = {0, 1, 3},
       .expected_delays = {2, 2, 2}},
      {.what = "an equal picture lengthens the span",
       .added = {{0, 0}, {5 * hundredth, 0}, {9 * hundredth, 1}},
       .end = 20 * hundredth,
       .expected_pictures = {0, 1},
       .expected_delays = {9, 11}},
      {.what = "a flash that stood at no span start is not shown",
       .added = {{0, 0}, {frame_ticks, 1}, {2 * hundredth, 0}},
       .end = 30 * hundredth,
       .expected_pictures = {0},
       .expected_delays = {30}},
      {.what = "a flash that stood at a span start is shown for a whole span",
       .added = {{0, 0}, {10 * hundredth, 1}, {10 * hundredth + frame_ticks, 0}},
       .end = 30 * hundredth,
       .expected_pictures = {0, 1, 0},
       .expected_delays = {10, 2, 18}},
      {.what = "rounding is carried: spans of three frames (4.28 cs) end where the real time does",
       .added = every_third_frame(1000, 10),
       .end = 1000 + 30 * frame_ticks,  // 42.80 cs
       .expected_pictures = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1},
       .expected_delays = {4, 5, 4, 4, 4, 5, 4, 4, 5, 4}},
      {.what = "a last span shorter than two hundredths is stretched to two",
       .added = {{0, 0}, {10 * hundredth, 1}},
       .end = 10 * hundredth + frame_ticks / 2,
       .expected_pictures = {0, 1},
       .expected_delays = {10, 2}},
      {.what = "a still longer than the delay field holds is split",
       .added = {{0, 0}},
       .end = 70000 * hundredth,
       .expected_pictures = {0, 0},
       .expected_delays = {65535, 70000 - 65535}},
  };
  // clang-format on
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = temporary_file("spans.gif");
    {
      // The inner block destroys the writer before the file is read back.
      tool_images::AnimatedGif gif(path);
      ASSERT_TRUE(gif.ok());
      for (const Added& a : c.added) gif.add(pictures[a.picture], a.time);
      ASSERT_TRUE(gif.finish(c.end));
      EXPECT_EQ(gif.frames_written(), static_cast<int>(c.expected_delays.size()));
    }
    const auto animation = image_readers::read_gif(path);
    // Removed before the assertion, which leaves the test at once when it fails and would leave
    // the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(animation) << "giflib cannot read the file";
    std::vector<int> delays;
    std::vector<int> shown;
    for (const auto& frame : animation->frames) {
      delays.push_back(frame.delay);
      // A frame equal to none of the pictures stays -1, which no case expects, so a badly composed
      // screen fails the comparison below.
      int which = -1;
      for (std::size_t p = 0; p < pictures.size(); ++p)
        if (frame.shown == pictures[p]) which = static_cast<int>(p);
      shown.push_back(which);
    }
    EXPECT_EQ(delays, c.expected_delays);
    EXPECT_EQ(shown, c.expected_pictures);
  }
}

// Two dots at opposite corners fix the rectangle: columns 250 to 300 and rows 100 to 140, both
// ends included, give 51 by 41. The background must not already hold the new colours there: i % 16
// is 12 at the first dot and 10 at the second, so 15 and 14 are real changes.
TEST(AnimatedGif, FramesStoreOnlyTheChangedRectangleOverTheOneBefore) {
  pc::VgaPicture first{};
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i % 16);
  pc::VgaPicture second = first;
  second[100 * pc::vga_picture_width + 300] = 15;  // two dots: the rectangle spans both
  second[140 * pc::vga_picture_width + 250] = 14;
  const auto path = temporary_file("rectangles.gif");
  {
    tool_images::AnimatedGif gif(path);
    gif.add(first, 0);
    gif.add(second, 50 * hundredth);
    ASSERT_TRUE(gif.finish(100 * hundredth));
  }
  const auto animation = image_readers::read_gif(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->width, 720);
  EXPECT_EQ(animation->height, 400);
  EXPECT_TRUE(animation->loops);
  EXPECT_EQ(animation->colours,
            std::vector<uint32_t>(pc::vga_palette.begin(), pc::vga_palette.end()));
  ASSERT_EQ(animation->frames.size(), 2u);
  const auto& whole = animation->frames[0];
  // Nothing stands before the first frame, so it has to cover the full screen.
  EXPECT_EQ((std::array{whole.left, whole.top, whole.width, whole.height}),
            (std::array{0, 0, 720, 400}));
  const auto& changed = animation->frames[1];
  EXPECT_EQ((std::array{changed.left, changed.top, changed.width, changed.height}),
            (std::array{250, 100, 51, 41}));
  // The first frame must stay on the screen, since the second brings only its own rectangle and
  // relies on the rest being there.
  EXPECT_EQ(changed.disposal, DISPOSE_DO_NOT);
  // `shown` is the full screen after a frame is drawn, not just its rectangle, so it can be
  // compared with the pictures as added.
  EXPECT_EQ(animation->frames[0].shown, first);
  EXPECT_EQ(animation->frames[1].shown, second);
}

// The directory does not exist, so opening fails and ok() says so at once. Adding a picture after
// that must do no harm, and finish() must still return false, so a caller that checks only the end
// learns of the failure.
TEST(AnimatedGif, AFileThatCannotBeWrittenIsReported) {
  tool_images::AnimatedGif gif(std::filesystem::temp_directory_path() / "quarn-no-such-directory" /
                               "x.gif");
  EXPECT_FALSE(gif.ok());
  gif.add(pc::VgaPicture{}, 0);
  EXPECT_FALSE(gif.finish(hundredth * 10));
}

// Leaving the block without finish() runs the destructor alone, after a picture has been added; no
// partial file may remain that could pass for a whole one.
TEST(AnimatedGif, AnAnimationNotFinishedLeavesNoFile) {
  const auto path = temporary_file("unfinished.gif");
  {
    tool_images::AnimatedGif gif(path);
    gif.add(pc::VgaPicture{}, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
