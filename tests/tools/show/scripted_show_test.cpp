// The scripted show on the headless machine: answers typed at a person's pace into their
// fields, long ones cut by the editor, the exit screen held after the end, and the music on
// an attached chip.
#include "tools/show/scripted_show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"

namespace {

// The index of the first frame whose row shows `text` at `column`.
std::size_t first_frame_showing(const std::vector<pc::Frame>& frames, int row, int column,
                                const std::string& text) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (pc::frame_row_text(frames[i], row).compare(column, text.size(), text) == 0) return i;
  }
  return frames.size();
}

class ScriptedShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<pc::Frame>(show::run_scripted_show(show::built_in_applicant(), 5));
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  static std::vector<pc::Frame>* frames_;
};
std::vector<pc::Frame>* ScriptedShow::frames_ = nullptr;

TEST_F(ScriptedShow, TheApplicantTypesAKeyEveryFewFrames) {
  const auto& frames = *frames_;
  // "Nightjar" into the handle field, row 11 from column 17: each letter's echo comes the
  // pause after the one before, plus the frame the editor waits before it echoes.
  const std::string handle = "Nightjar";
  std::vector<std::size_t> echoed;
  for (std::size_t n = 1; n <= handle.size(); ++n)
    echoed.push_back(first_frame_showing(frames, 11, 17, handle.substr(0, n)));
  ASSERT_LT(echoed.back(), frames.size()) << "the handle never shows";
  for (std::size_t i = 1; i < echoed.size(); ++i) {
    const auto gap = echoed[i] - echoed[i - 1];
    EXPECT_GE(gap, static_cast<std::size_t>(show::frames_between_keys)) << "letter " << i;
    EXPECT_LE(gap, static_cast<std::size_t>(show::frames_between_keys + 2)) << "letter " << i;
  }
  // The answer after it starts after the longer pause.
  const auto abbreviation = first_frame_showing(frames, 12, 18, "N");
  EXPECT_GE(abbreviation - echoed.back(), static_cast<std::size_t>(show::frames_before_answer));
}

TEST_F(ScriptedShow, TheExitScreenStandsAfterTheEndWithTheCursorShown) {
  const auto& frames = *frames_;
  ASSERT_GT(frames.size(), 6u);
  const pc::Frame& last_of_run = frames[frames.size() - 6];
  for (std::size_t i = frames.size() - 5; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].number, frames[i - 1].number + 1);
    EXPECT_GT(frames[i].time, frames[i - 1].time);
    EXPECT_TRUE(frames[i].cursor_visible());
    EXPECT_EQ(frames[i].cursor_row, 2);
    EXPECT_EQ(frames[i].cursor_column, 0);
  }
  EXPECT_FALSE(last_of_run.cursor_visible())
      << "the cursor is shown only after the last frame of the run";
  // The sweep's last step, after the run's last frame, turns the credits' last letter white.
  EXPECT_EQ(pc::frame_row_text(frames.back(), 0).substr(0, 33),
            "Quarn Application Generator v1.06");
  EXPECT_EQ(pc::frame_attribute(frames.back(), 1, 75), 0x0F);
}

TEST(ScriptedShowApplicant, ALongAnswerIsCutByItsFieldAndTheNextFieldGetsItsOwn) {
  show::Applicant applicant = show::built_in_applicant();
  applicant.answers[0] = "A handle far too long for its field";  // 35 characters, the field 20
  applicant.answers[1] = "ABCD";                                 // 4, the field 3
  const auto frames = show::run_scripted_show(applicant, 1);
  const auto general = first_frame_showing(frames, 16, 17, "nj@example.net");
  ASSERT_LT(general, frames.size());
  EXPECT_EQ(pc::frame_row_text(frames[general], 11).substr(17, 21), "A handle far too lon ");
  EXPECT_EQ(pc::frame_row_text(frames[general], 12).substr(17, 5), "(ABC)");
  EXPECT_EQ(pc::frame_row_text(frames[general], 13).substr(17, 13), "Nina J\x84rvinen");
}

TEST(ScriptedShowSound, AnAttachedChipPlaysTheMusicOnTheShowsClock) {
  pc::VectorSink sink;
  pc::EmulatedChip chip(sink);
  const auto frames = show::run_scripted_show(show::built_in_applicant(), 1, &chip);
  chip.advance_to(frames.back().time);
  const auto expected_samples = frames.back().time / pc::ticks_per_chip_sample;
  EXPECT_GE(sink.samples.size(), expected_samples - 1);
  EXPECT_LE(sink.samples.size(), expected_samples + 1);
  const auto loud = std::count_if(sink.samples.begin(), sink.samples.end(),
                                  [](int16_t s) { return s > 1000 || s < -1000; });
  EXPECT_GT(loud, static_cast<long>(sink.samples.size() / 10)) << "the music does not play";
}

}  // namespace
