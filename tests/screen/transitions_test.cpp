// The paced transitions on the virtual clock, frame by frame: the logo's slide-in, the reveal
// with its white and grey flash, the bottom-up erase and the scroll-out, each with its exact
// frame count and display start sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/screen_images.hpp"
#include "platform/display.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "platform/pc.hpp"
#include "screen/text_mode.hpp"
#include "screen/transitions.hpp"

namespace {

// The frames a transition spans: `first` is the frame whose retrace ends the transition's first
// wait, so what the transition draws after wait k shows from frame first + k on.
uint64_t first_frame = 0, frames_after = 0;

void note_start() { first_frame = pc::current_machine().frames_presented(); }
void note_end() { frames_after = pc::current_machine().frames_presented(); }

void paint_rows(int first_row, int last_row, uint8_t character, uint8_t attribute) {
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 0; column < row_cells; ++column) {
      pc::text_memory()[cell_offset(row, column)] = character;
      pc::text_memory()[cell_offset(row, column) + 1] = attribute;
    }
  }
}

// ---- slide_in_logo ----

void run_slide_in() {
  set_text_mode();
  note_start();
  slide_in_logo();
  note_end();
  wait_retrace();  // lets the last display start be latched into a frame
  pc::dos_terminate(0);
}

TEST(SlideInLogo, TakesThirteenFramesAndBringsTheLogoDownLastRowFirst) {
  pc::HeadlessMachine machine;
  ASSERT_EQ(machine.run(run_slide_in), 0);
  EXPECT_EQ(frames_after - first_frame, 13u);
  const auto& frames = machine.frames();
  ASSERT_GT(frames.size(), first_frame + 13);

  // Frame first + k shows what was set after the transition's k-th wait.
  std::vector<uint16_t> starts;
  for (uint64_t k = 0; k <= 13; ++k) starts.push_back(frames[first_frame + k].display_start);
  const std::vector<uint16_t> expected = {0,   880, 880, 800, 720, 640, 560,
                                          480, 400, 320, 240, 160, 80,  0};
  EXPECT_EQ(starts, expected);

  for (uint64_t k = 1; k <= 13; ++k) {
    const pc::Frame& frame = frames[first_frame + k];
    const int top_row = frame.display_start / row_cells;
    for (int screen_row = 0; screen_row < pc::screen_rows; ++screen_row) {
      const int memory_row = top_row + screen_row;
      for (int column = 0; column < row_cells; ++column) {
        const uint8_t shown = pc::frame_char(frame, screen_row, column);
        const uint8_t expected_char =
            memory_row < logo_rows ? logo_image[memory_row * row_bytes + 2 * column] : 0x20;
        ASSERT_EQ(shown, expected_char)
            << "frame " << k << " row " << screen_row << " column " << column;
      }
    }
  }
}

// ---- reveal_rows ----

// A two-row image whose Cells differ from each other and from every flash attribute.
constexpr std::array<uint8_t, 2 * row_bytes> two_row_image = [] {
  std::array<uint8_t, 2 * row_bytes> image{};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < row_cells; ++column) {
      image[row * row_bytes + 2 * column] =
          static_cast<uint8_t>(column % 3 == 0 ? 0x20 : 'A' + (column + row) % 26);
      image[row * row_bytes + 2 * column + 1] =
          static_cast<uint8_t>(0x10 + (column + 3 * row) % 0x60 + 1);
    }
  }
  return image;
}();

void run_reveal_over_old_contents() {
  set_text_mode();
  paint_rows(5, 6, '#', 0x4F);
  note_start();
  reveal_rows(two_row_image, 2, 5);
  note_end();
  wait_retrace();
  pc::dos_terminate(0);
}

enum class RowState { old, white, grey, stored };

RowState state_of(const pc::Frame& frame, int screen_row, int image_row) {
  bool old = true, white = true, grey = true, stored = true;
  for (int column = 0; column < row_cells; ++column) {
    const uint8_t c = pc::frame_char(frame, screen_row, column);
    const uint8_t a = pc::frame_attribute(frame, screen_row, column);
    const uint8_t image_c = two_row_image[image_row * row_bytes + 2 * column];
    const uint8_t image_a = two_row_image[image_row * row_bytes + 2 * column + 1];
    old = old && c == '#' && a == 0x4F;
    white = white && c == image_c && a == 0x0F;
    grey = grey && c == image_c && a == 0x07;
    stored = stored && c == image_c && a == image_a;
  }
  if (old) return RowState::old;
  if (white) return RowState::white;
  if (grey) return RowState::grey;
  if (stored) return RowState::stored;
  ADD_FAILURE() << "screen row " << screen_row << " is in no state of the reveal";
  return RowState::old;
}

TEST(RevealRows, FlashesEachRowWhiteTwiceThenGreyOnceThenShowsItOverTheOldContents) {
  pc::HeadlessMachine machine;
  ASSERT_EQ(machine.run(run_reveal_over_old_contents), 0);
  EXPECT_EQ(frames_after - first_frame, 8u);  // four frames a row
  using enum RowState;
  struct Step {
    RowState first_row, second_row;
  };
  // clang-format off
  const std::array<Step, 9> expected = {{
      {.first_row = old, .second_row = old},
      {.first_row = white, .second_row = old},
      {.first_row = white, .second_row = old},
      {.first_row = grey, .second_row = old},
      {.first_row = stored, .second_row = old},
      {.first_row = stored, .second_row = white},
      {.first_row = stored, .second_row = white},
      {.first_row = stored, .second_row = grey},
      {.first_row = stored, .second_row = stored},
  }};
  // clang-format on
  ASSERT_GE(machine.frames().size(), first_frame + expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const pc::Frame& frame = machine.frames()[first_frame + k];
    EXPECT_EQ(state_of(frame, 5, 0), expected[k].first_row) << "frame " << k;
    EXPECT_EQ(state_of(frame, 6, 1), expected[k].second_row) << "frame " << k;
  }
}

// ---- erase_rows ----

void run_erase() {
  set_text_mode();
  paint_rows(3, 9, 'x', 0x1E);
  note_start();
  erase_rows(3, 8);
  note_end();
  wait_retrace();
  pc::dos_terminate(0);
}

bool row_is_zero(const pc::Frame& frame, int row) {
  for (int column = 0; column < row_cells; ++column) {
    if (pc::frame_char(frame, row, column) != 0 || pc::frame_attribute(frame, row, column) != 0)
      return false;
  }
  return true;
}

TEST(EraseRows, ClearsRowsBottomUpToZeroBytesTwoFramesARow) {
  pc::HeadlessMachine machine;
  ASSERT_EQ(machine.run(run_erase), 0);
  EXPECT_EQ(frames_after - first_frame, 6u);
  // For frames first + 0 .. first + 6: which of rows 6, 7 and 8 are cleared.
  // clang-format off
  const std::array<std::array<bool, 3>, 7> cleared = {{
      {false, false, false},
      {false, false, false},
      {false, false, true},
      {false, false, true},
      {false, true, true},
      {false, true, true},
      {true, true, true},
  }};
  // clang-format on
  for (std::size_t k = 0; k < cleared.size(); ++k) {
    const pc::Frame& frame = machine.frames()[first_frame + k];
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(row_is_zero(frame, 6 + i), cleared[k][i]) << "frame " << k << " row " << 6 + i;
    // The rows outside the erase keep their contents.
    EXPECT_EQ(pc::frame_char(frame, 5, 0), 'x');
    EXPECT_EQ(pc::frame_char(frame, 9, 79), 'x');
  }
}

// ---- scroll_out ----

void run_scroll_out_with_esc_held() {
  set_text_mode();
  paint_rows(0, 24, 'o', 0x07);
  note_start();
  scroll_out();
  note_end();
  wait_retrace();
  pc::dos_terminate(0);
}

TEST(ScrollOut, MovesTheDisplayStart80CellsAFrameTo2000AndIgnoresEsc) {
  pc::HeadlessMachine machine;
  machine.esc_down_at(0);  // held through the whole run: scroll_out must not watch for it
  ASSERT_EQ(machine.run(run_scroll_out_with_esc_held), 0);
  EXPECT_EQ(frames_after - first_frame, 25u);
  for (uint64_t k = 0; k <= 25; ++k) {
    EXPECT_EQ(machine.frames()[first_frame + k].display_start, 80 * k) << "frame " << k;
  }
  // Only blank rows are left on screen; the rows scrolled away were not cleared.
  const pc::Frame& last = machine.frames()[first_frame + 25];
  for (int row = 0; row < pc::screen_rows; ++row)
    EXPECT_EQ(pc::frame_row_text(last, row), std::string(80, ' '));
  EXPECT_EQ(machine.machine().display().text_memory()[0], 'o');
}

// ---- The Esc watch ----

// Esc held down from the second frame of a transition on: the transition is abandoned at its
// next wait and the exit sequence ends the program, so nothing after the call runs.
bool transition_returned = false;

template <void (*transition)()>
void run_with_esc() {
  set_text_mode();
  transition_returned = false;
  transition();
  transition_returned = true;
  pc::dos_terminate(1);
}

void reveal_two_rows() { reveal_rows(two_row_image, 2, 5); }
void erase_three_rows() { erase_rows(3, 8); }

TEST(Transitions, EscHeldDuringTheSlideRevealOrEraseEndsTheProgramAtTheNextWait) {
  struct Case {
    const char* name;
    void (*program)();
  };
  // clang-format off
  const std::array<Case, 3> cases = {{
      {.name = "slide_in_logo", .program = run_with_esc<slide_in_logo>},
      {.name = "reveal_rows", .program = run_with_esc<reveal_two_rows>},
      {.name = "erase_rows", .program = run_with_esc<erase_three_rows>},
  }};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::HeadlessMachine machine;
    // Esc goes down a frame and a bit after the start, while the transition (six frames or
    // more) is under way.
    machine.esc_down_at(pc::crystal_hz / 70 + pc::crystal_hz / 200);
    EXPECT_EQ(machine.run(c.program), 0);  // the exit sequence's return code
    EXPECT_FALSE(transition_returned);
  }
}

}  // namespace
