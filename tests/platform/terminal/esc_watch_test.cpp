// The Esc watch of the slide-in and the reveals, with Esc coming through the terminal front
// end on the virtual clock: a press and its release in one read (a slow link, ssh) must still
// end the program at that stage, before the next screen is drawn, as a held Esc does; and an
// Esc typed behind a long backlog of keys ends it at once, not once the backlog is read.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/loaded_data.hpp"
#include "app/run_application.hpp"
#include "platform/headless.hpp"
#include "tests/platform/terminal/virtual_terminal.hpp"

namespace pc::terminal {
namespace {

bool row_shows(const Frame& frame, int row, int column, std::string_view text) {
  return frame_row_text(frame, row).substr(column, text.size()) == text;
}
bool shows_general_screen(const Frame& f) { return row_shows(f, 11, 10, "handle"); }
bool shows_general_screen_whole(const Frame& f) { return row_shows(f, 16, 3, "email address"); }
bool shows_exit_title(const Frame& f) {
  return row_shows(f, 0, 0, "Quarn Application Generator v1.06");
}

template <typename Predicate>
std::optional<std::size_t> first_frame(const std::vector<Frame>& frames, Predicate is_it) {
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (is_it(frames[i])) return i;
  return std::nullopt;
}

// The frames up to the first field, where the program waits for a key that never comes.
std::vector<Frame> frames_without_keys() {
  VirtualTerminal terminal(true);
  restore_loaded_data();
  EXPECT_THROW(terminal.run(run_application), std::runtime_error);
  return terminal.frames();
}

TEST(EscWatch, PressAndReleaseInOneReadEndTheStageTheyCameIn) {
  const std::vector<Frame> reference = frames_without_keys();
  const auto logo_sliding =
      first_frame(reference, [](const Frame& f) { return f.display_start == 640; });
  const auto reveal = first_frame(reference, shows_general_screen);
  ASSERT_TRUE(logo_sliding && reveal);
  ASSERT_FALSE(shows_general_screen_whole(reference[*reveal]));  // the reveal is under way there

  struct Case {
    const char* name;
    bool kitty;
    std::string bytes;     // one read
    std::size_t at_frame;  // read this long after this frame's retrace start
    MachineTime after;
    bool (*never_shown)(const Frame&);
  };
  // clang-format off
  const Case cases[] = {
      {.name = "kitty press and release during the slide-in", .kitty = true,
       .bytes = "\x1b[27u\x1b[27;1:3u", .at_frame = *logo_sliding, .after = 1,
       .never_shown = shows_general_screen},
      {.name = "kitty press and release late in a frame of the slide-in", .kitty = true,
       .bytes = "\x1b[27u\x1b[27;1:3u", .at_frame = *logo_sliding, .after = KeyFeeder::make_hold - 3000,
       .never_shown = shows_general_screen},
      {.name = "kitty press and release during the reveal", .kitty = true,
       .bytes = "\x1b[27u\x1b[27;1:3u", .at_frame = *reveal, .after = 1,
       .never_shown = shows_general_screen_whole},
      {.name = "kitty press, release and another key in one read", .kitty = true,
       .bytes = "\x1b[27u\x1b[27;1:3u\x1b[97u\x1b[97;1:3u", .at_frame = *logo_sliding, .after = 1,
       .never_shown = shows_general_screen},
      {.name = "legacy Esc and Tab in one read", .kitty = false,
       .bytes = "\x1b\t", .at_frame = *reveal, .after = 1, .never_shown = shows_general_screen_whole},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualTerminal terminal(c.kitty);
    const MachineTime read_at = reference[c.at_frame].time + c.after;
    terminal.read_at(read_at, c.bytes);
    restore_loaded_data();
    ASSERT_EQ(terminal.run(run_application), 0);
    const std::vector<Frame>& frames = terminal.frames();
    EXPECT_FALSE(first_frame(frames, c.never_shown)) << "the stage went on past the Esc";
    // The exit screen follows within a few frames of the read, not after the next screen.
    const auto exit_at = first_frame(frames, shows_exit_title);
    ASSERT_TRUE(exit_at);
    EXPECT_LE(frames[*exit_at].time, read_at + 4 * KeyFeeder::make_hold);
    // Port 0x60 showed Esc down for a whole frame before anything else.
    const auto& port = terminal.port_changes();
    ASSERT_GE(port.size(), 2u);
    EXPECT_EQ(port[0].scan, 0x01);
    EXPECT_GE(port[1].when - port[0].when, crt_time_of_dot(crt_dots_per_frame));
  }
}

TEST(EscWatch, EscBehindABacklogOfTypedKeysEndsTheProgramAtOnce) {
  // 2,000 characters typed (not pasted) at the first field, then Esc: on the PC its make code
  // is on port 0x60 as it goes down, and the next echo's wait sees it.
  const std::vector<Frame> reference = frames_without_keys();
  ASSERT_FALSE(reference.empty());
  const MachineTime at_field = reference.back().time + 1;
  for (const bool kitty : {false, true}) {
    SCOPED_TRACE(kitty ? "kitty" : "plain bytes");
    VirtualTerminal terminal(kitty);
    std::string backlog;
    for (int i = 0; i < 2000; ++i) backlog += kitty ? "\x1b[120u\x1b[120;1:3u" : "x";
    terminal.read_at(at_field, backlog);
    const MachineTime esc_at = at_field + crystal_hz / 20;
    terminal.read_at(esc_at, kitty ? "\x1b[27u" : "\x1b");
    restore_loaded_data();
    ASSERT_EQ(terminal.run(run_application), 0);
    const auto exit_at = first_frame(terminal.frames(), shows_exit_title);
    ASSERT_TRUE(exit_at);
    EXPECT_LE(terminal.frames()[*exit_at].time, esc_at + 4 * KeyFeeder::make_hold);
  }
}

}  // namespace
}  // namespace pc::terminal
