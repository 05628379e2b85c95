// The exit sequence on the virtual clock: the screen it leaves, the 121 frames of its two
// sweeps, the interrupts masked around them, the sound chip's time running on through them,
// and the version patched into the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/exit_sequence.hpp"
#include "app/run_application.hpp"
#include "app/version.hpp"
#include "appfile/file_header.hpp"
#include "platform/display.hpp"
#include "platform/headless.hpp"
#include "platform/pc.hpp"
#include "platform/recording_chip.hpp"
#include "platform/sound_card.hpp"
#include "screen/text_mode.hpp"
#include "tests/support/program_run.hpp"

namespace {

const std::string title = "Quarn Application Generator v1.06";

bool shows_title(const pc::Frame& frame) {
  return pc::frame_row_text(frame, 0).starts_with("Quarn Application");
}

void scribble_then_exit() {
  patch_version();
  std::memset(pc::text_memory(), 0x5A, pc::text_memory_bytes);  // all of it, beyond 16,000 too
  set_display_start(2000);
  pc::bios_set_cursor_shape(0x00, 0x0F);
  exit_sequence();
}

TEST(ExitSequence, LeavesTheTitleAndCreditsInWhiteWithTheCursorBelow) {
  pc::HeadlessMachine machine;
  ASSERT_EQ(test_support::run_as_loaded(machine, scribble_then_exit), 0);
  const pc::Frame screen = machine.machine().current_frame();
  EXPECT_EQ(screen.display_start, 0);
  EXPECT_EQ(pc::frame_row_text(screen, 0), title + std::string(80 - title.size(), ' '));
  EXPECT_EQ(pc::frame_row_text(screen, 1),
            std::string(credits_text.data(), credits_length) + "    ");
  for (int c = 0; c < 80; ++c) {
    // Row 0: white up to Cell 34, then the window's tail, then as the mode set left it,
    // except Cells 75-79, which the second sweep's first windows passed over.
    uint8_t row0 = c < 35 ? 0x0F : c < 39 ? "\x0A\x0A\x02\x08"[c - 35] : c < 75 ? 0x07 : 0x0F;
    uint8_t row1 = c < 76 ? 0x0F : "\x0A\x0A\x02\x08"[c - 76];
    EXPECT_EQ(pc::frame_attribute(screen, 0, c), row0) << "row 0 column " << c;
    EXPECT_EQ(pc::frame_attribute(screen, 1, c), row1) << "row 1 column " << c;
  }
  const uint8_t* memory = machine.machine().display().text_memory();
  for (std::size_t cell = 160; cell < pc::text_memory_bytes / 2; ++cell) {
    ASSERT_EQ(memory[cell * 2], 0x20) << cell;
    ASSERT_EQ(memory[cell * 2 + 1], 0x07) << cell;
  }
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_column, 0);
  EXPECT_EQ(screen.cursor_shape, 0x0607);
  EXPECT_EQ(machine.printed(), "\r\n\n");
}

TEST(ExitSequence, SweepsOneStepAFrameFor121FramesWithInterruptsMasked) {
  pc::HeadlessMachine machine;
  ASSERT_EQ(test_support::run_as_loaded(machine, scribble_then_exit), 0);
  std::vector<pc::Frame> sweep;
  for (const pc::Frame& f : machine.frames()) {
    if (shows_title(f)) sweep.push_back(f);
  }
  // The frame during the first wait shows the lines still black; one more per step after,
  // and the last step's colours are on screen only after the program has ended.
  ASSERT_EQ(sweep.size(), 121u);
  for (std::size_t i = 1; i < sweep.size(); ++i)
    EXPECT_EQ(sweep[i].number, sweep[i - 1].number + 1);
  for (const pc::Frame& f : sweep) {
    EXPECT_EQ(f.cursor_row, 2);
    EXPECT_FALSE(f.cursor_visible());  // shown again only after the sweeps
  }
  // Cell 0 is first reached by the second window: dark grey, green, light green twice, white.
  const uint8_t cell0[] = {0x00, 0x00, 0x08, 0x02, 0x0A, 0x0A, 0x0F, 0x0F};
  for (std::size_t i = 0; i < std::size(cell0); ++i)
    EXPECT_EQ(pc::frame_attribute(sweep[i], 0, 0), cell0[i]) << i;
  // The credits line is untouched by the 40 steps of the first sweep.
  EXPECT_EQ(pc::frame_attribute(sweep[41], 1, 0), 0x00);
  EXPECT_EQ(pc::frame_attribute(sweep[42], 1, 0), 0x08);
  // Its first window lies at the end of row 0, white at its lowest Cell.
  EXPECT_EQ(pc::frame_attribute(sweep[40], 0, 75), 0x07);
  EXPECT_EQ(pc::frame_attribute(sweep[41], 0, 75), 0x0F);
  EXPECT_EQ(pc::frame_attribute(sweep[41], 0, 79), 0x08);
  // About 31 timer ticks fall in the 1.7 s of sweeps; with interrupts masked they are held,
  // and the one latched request is taken as the program terminates.
  EXPECT_EQ(machine.machine().bios_tick_count(), 1u);
}

// Every moment at which the chip hears of the machine's time: each access and each advance.
class ClockedChip : public pc::RecordingChip {
 public:
  void write(uint8_t reg, uint8_t value, pc::MachineTime when) override {
    heard.push_back(when);
    RecordingChip::write(reg, value, when);
  }
  uint8_t read_status(pc::MachineTime when) override {
    heard.push_back(when);
    return RecordingChip::read_status(when);
  }
  void advance_to(pc::MachineTime when) override { heard.push_back(when); }
  std::vector<pc::MachineTime> heard;
};

// After player_stop nothing ticks the chip (the timer runs at 18.2 Hz, then interrupts are
// masked for 1.7 s of sweeps), yet its samples must keep flowing in small bursts: one burst
// of the whole sweep would overflow the audio output's buffer.
TEST(ExitSequence, ChipTimeRunsOnInSmallStepsToTheEnd) {
  ClockedChip chip;
  pc::HeadlessMachine machine;
  machine.attach_sound_chip(&chip);
  machine.esc_down_at(pc::crystal_hz / 2);
  ASSERT_EQ(test_support::run_as_loaded(machine, [] { run_application(); }), 0);
  ASSERT_FALSE(chip.heard.empty());
  pc::MachineTime longest = 0;
  for (std::size_t i = 1; i < chip.heard.size(); ++i)
    longest = std::max(longest, chip.heard[i] - chip.heard[i - 1]);
  EXPECT_LE(longest, pc::SoundCard::longest_silence);
  EXPECT_LT(machine.now() - chip.heard.back(), pc::SoundCard::longest_silence);
  // The sweeps' 121 frames lie between player_stop and the end.
  EXPECT_GT(machine.now() - chip.writes().back().when, 121 * pc::crystal_hz / 71);
}

TEST(RunApplication, TitleNeverShowsThePlaceholderAndTheHeaderGetsTheVersion) {
  pc::HeadlessMachine machine;
  machine.esc_down_at(0);
  ASSERT_EQ(test_support::run_as_loaded(machine, [] { run_application(); }), 0);
  ASSERT_FALSE(machine.frames().empty());
  for (const pc::Frame& f : machine.frames()) {
    for (int row = 0; row < pc::screen_rows; ++row) {
      ASSERT_EQ(pc::frame_row_text(f, row).find("xxxx"), std::string::npos) << "frame " << f.number;
    }
  }
  EXPECT_EQ(pc::frame_row_text(machine.machine().current_frame(), 0).substr(0, title.size()),
            title);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file_header[file_header_version_offset]), 4),
            "1.06");
  EXPECT_EQ(std::string(title_text.data()), title);
  // The run patched copies: the stored texts keep their placeholder for the next run.
  const auto* stored_version = &stored_file_header[file_header_version_offset];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored_version), 4), "xxxx");
  EXPECT_EQ(std::string(stored_title_text.data()), "Quarn Application Generator vxxxx");
}

}  // namespace
