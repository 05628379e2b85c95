// The two question screens on the headless machine: revealed in 4 frames a row, each field
// edited in screen order into its AnswerList, erased bottom-up in 2 frames a row, and the
// artist screen revealed over what the general screen's erase left.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "appfile/answer_lists.hpp"
#include "data/screen_images.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "platform/pc.hpp"
#include "screen/question_screens.hpp"
#include "screen/text_mode.hpp"

namespace {

// Two characters an answer, different for every field, so each must land in its own field.
constexpr std::array<std::string_view, 11> general_typed = {"h1", "ab", "r3", "19", "c5", "e6",
                                                            "b7", "n8", "v9", "gA", "pB"};
constexpr std::array<std::string_view, 10> artist_typed = {"a0", "a1", "a2", "a3", "a4",
                                                           "a5", "a6", "a7", "a8", "a9"};

uint64_t general_first = 0, general_after = 0, artist_first = 0, artist_after = 0;

void run_both_screens() {
  set_text_mode();
  general_first = pc::current_machine().frames_presented();
  ask_general_questions();
  general_after = artist_first = pc::current_machine().frames_presented();
  ask_artist_questions();
  artist_after = pc::current_machine().frames_presented();
  wait_retrace();
  pc::dos_terminate(0);
}

bool row_is_zero(const pc::Frame& frame, int row) {
  for (int column = 0; column < 80; ++column) {
    if (pc::frame_char(frame, row, column) != 0 || pc::frame_attribute(frame, row, column) != 0)
      return false;
  }
  return true;
}

bool row_matches_image(const pc::Frame& frame, int row, ScreenImage image, int image_row,
                       int skipped_column = -1) {
  for (int column = 0; column < 80; ++column) {
    if (column == skipped_column) continue;
    const std::size_t at = image_row * row_bytes + 2 * column;
    if (pc::frame_char(frame, row, column) != image[at] ||
        pc::frame_attribute(frame, row, column) != image[at + 1])
      return false;
  }
  return true;
}

template <std::size_t N>
void expect_answers_shown(const pc::Frame& frame, const std::array<FieldSpec, N>& fields,
                          const std::array<std::string_view, N>& typed) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t k = 0; k < fields[i].maximum_length; ++k) {
      const int column = fields[i].column + static_cast<int>(k);
      const bool typed_here = k < typed[i].size();
      EXPECT_EQ(pc::frame_char(frame, fields[i].row, column),
                typed_here ? static_cast<uint8_t>(typed[i][k]) : 0xFA)
          << "field " << i + 1 << " Cell " << k;
      EXPECT_EQ(pc::frame_attribute(frame, fields[i].row, column), typed_here ? 0x07 : 0x08)
          << "field " << i + 1 << " Cell " << k;
    }
  }
}

// Checks one screen: its frame count, its answers on screen and in the list, the erase order.
template <std::size_t N>
void expect_screen(const pc::HeadlessMachine& machine, uint64_t first, uint64_t after, int rows,
                   const std::array<FieldSpec, N>& fields,
                   const std::array<std::string_view, N>& typed,
                   const std::array<uint8_t, N == 11 ? 30000 : 10000>& list) {
  std::size_t typed_count = 0;
  std::string expected_list;
  for (std::string_view answer : typed) {
    typed_count += answer.size();
    expected_list += std::string(answer) + '\x02';
  }
  // Reveal 4 frames a row, one frame for each echoed character, erase 2 frames a row.
  EXPECT_EQ(after - first, 4u * rows + typed_count + 2u * rows);
  EXPECT_EQ(std::string(list.begin(), list.begin() + expected_list.size()), expected_list);

  const auto& frames = machine.frames();
  const uint64_t filled = first + 4 * rows + typed_count;  // the last echo shows here
  expect_answers_shown(frames[filled], fields, typed);
  // The erase starts at the blank row below the image and stops short of its blank first row.
  const int bottom = 10 + rows;
  for (int k = 0; k < rows; ++k) {
    const pc::Frame& frame = frames[filled + 2 * (k + 1)];
    for (int row = 10; row <= bottom; ++row) {
      const bool erased = row > bottom - k - 1;
      if (erased)
        EXPECT_TRUE(row_is_zero(frame, row))
            << "row " << row << " after " << k + 1 << " erase steps";
      else
        EXPECT_FALSE(row_is_zero(frame, row))
            << "row " << row << " after " << k + 1 << " erase steps";
    }
  }
}

TEST(QuestionScreens, EachScreenIsRevealedFilledInFieldOrderAndErasedBottomUp) {
  pc::HeadlessMachine machine;
  for (std::string_view answer : general_typed)
    machine.text_when_waiting(std::string(answer) + "\r");
  for (std::string_view answer : artist_typed)
    machine.text_when_waiting(std::string(answer) + "\r");
  ASSERT_EQ(machine.run(run_both_screens), 0);

  expect_screen(machine, general_first, general_after, general_questions_rows, general_fields,
                general_typed, general_answers);
  expect_screen(machine, artist_first, artist_after, artist_questions_rows, artist_fields,
                artist_typed, artist_answers);

  // Once revealed over the erased general screen, rows 10-20 hold the artist image exactly
  // (its blank Cells replaced the zero bytes the erase left), but for the first field's
  // cursor mark, drawn as soon as the reveal is done.
  const pc::Frame& revealed = machine.frames()[artist_first + 4 * artist_questions_rows];
  for (int row = 0; row < artist_questions_rows; ++row) {
    EXPECT_TRUE(
        row_matches_image(revealed, 10 + row, artist_questions_image, row, row == 1 ? 46 : -1))
        << "row " << 10 + row;
  }
  EXPECT_EQ(pc::frame_char(revealed, 11, 46), 0xFE);
  EXPECT_EQ(pc::frame_attribute(revealed, 11, 46), 0x0F);
}

}  // namespace
