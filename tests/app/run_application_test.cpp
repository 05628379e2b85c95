// Whole runs of the program on the headless machine: an applicant types both screens and gets
// the application file, and Esc at each stage of the main sequence ends the run the way that
// stage must end it (file or no file, key wait or not, scroll-out or not).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/run_application.hpp"
#include "appfile/answer_lists.hpp"
#include "data/screen_images.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "tests/support/program_run.hpp"

namespace {

namespace fs = std::filesystem;

struct Applicant {
  std::array<std::string, 11> general;
  std::array<std::string, 10> artist;
};

// One answer left empty, one field typed past its limit (the age: only "19" is kept), and a
// few code-page-437 characters above 0x7F.
// clang-format off
const Applicant applicant = {
    .general = {"Nightjar", "NJ", "Nina J\x84rvinen", "19", "Oulu, Finland", "nj@example.net",
                "Dark Hall", "+358 555 0199", "", "none", "Fluxus, Polar"},
    .artist = {"six years", "a week", "two days", "four or five", "Deluxe Paint IIe",
               "320x200x256", "logos", "Quarn", "the ones with \xC4\xC4 lines",
               "#amiga \x82t\x82"},
};
// clang-format on
const std::string age_as_typed = "1984";

// The file's Linux name: "NJ", two 0xC4 fill bytes (U+2500 in UTF-8) and "APP.TXT".
const std::string file_name = "NJ\u2500\u2500APP.TXT";

// Types every answer followed by Enter, for `fields` fields, whenever the program waits.
void type_answers(pc::HeadlessMachine& machine, int fields) {
  for (int i = 0; i < fields; ++i) {
    const std::string& answer = i < 11 ? applicant.general[i] : applicant.artist[i - 11];
    machine.text_when_waiting((i == 3 ? age_as_typed : answer) + "\r");
  }
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> files_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

bool row_shows(const pc::Frame& frame, int row, int column, std::string_view text) {
  return pc::frame_row_text(frame, row).substr(column, text.size()) == text;
}

// The first frame at or after `from` that satisfies `is_it`.
std::optional<std::size_t> first_frame(const std::vector<pc::Frame>& frames,
                                       const std::function<bool(const pc::Frame&)>& is_it,
                                       std::size_t from = 0) {
  for (std::size_t i = from; i < frames.size(); ++i) {
    if (is_it(frames[i])) return i;
  }
  return std::nullopt;
}

bool shows_general_screen(const pc::Frame& f) { return row_shows(f, 11, 10, "handle"); }
bool shows_artist_screen(const pc::Frame& f) { return row_shows(f, 11, 9, "how many years"); }
bool shows_closing_text(const pc::Frame& f) { return row_shows(f, 13, 19, "Zip Up"); }
bool shows_exit_title(const pc::Frame& f) {
  return row_shows(f, 0, 0, "Quarn Application Generator v1.06");
}

// The screen as the run left it: the exit sequence's title in white, the cursor shown.
void expect_exit_screen(pc::HeadlessMachine& machine) {
  const pc::Frame last = machine.machine().current_frame();
  EXPECT_TRUE(shows_exit_title(last)) << pc::frame_row_text(last, 0);
  EXPECT_EQ(pc::frame_attribute(last, 0, 0), 0x0F);
  EXPECT_EQ(last.display_start, 0);
  EXPECT_TRUE(last.cursor_visible());
}

// The frames of a whole run with every answer typed and one key for the closing screen, from
// which the Esc tests take the times at which each stage is under way.
struct ReferenceRun {
  std::vector<pc::Frame> frames;
  std::size_t logo_sliding, general_reveal, closing_reveal, closing_done;
};

ReferenceRun reference_run() {
  pc::HeadlessMachine machine;
  type_answers(machine, 21);
  machine.text_when_waiting("x");
  EXPECT_EQ(test_support::run_as_loaded(machine, run_application), 0);
  ReferenceRun run{machine.frames(), 0, 0, 0, 0};
  const auto& frames = run.frames;
  run.logo_sliding =
      first_frame(frames, [](const pc::Frame& f) { return f.display_start == 640; }).value();
  run.general_reveal = first_frame(frames, shows_general_screen).value();
  run.closing_reveal = first_frame(frames, shows_closing_text).value();
  run.closing_done = first_frame(
                         frames,
                         [](const pc::Frame& f) {
                           for (int column = 0; column < 80; ++column) {
                             const std::size_t at = 12 * row_bytes + 2 * column;
                             if (pc::frame_char(f, 22, column) != closing_image[at] ||
                                 pc::frame_attribute(f, 22, column) != closing_image[at + 1])
                               return false;
                           }
                           return f.display_start == 0;
                         },
                         run.closing_reveal)
                         .value();
  return run;
}

TEST(RunApplication, AnApplicantTypesBothScreensAndGetsTheFile) {
  pc::HeadlessMachine machine;
  type_answers(machine, 21);
  machine.text_when_waiting("x");
  ASSERT_EQ(test_support::run_as_loaded(machine, run_application), 0);

  // The lists hold the answers as typed, each with its end mark; the age field kept two.
  std::string general, artist;
  for (const std::string& answer : applicant.general) general += answer + '\x02';
  for (const std::string& answer : applicant.artist) artist += answer + '\x02';
  EXPECT_EQ(std::string(general_answers.begin(), general_answers.begin() + general.size()),
            general);
  EXPECT_EQ(std::string(artist_answers.begin(), artist_answers.begin() + artist.size()), artist);

  ASSERT_EQ(files_in(machine.directory()), std::vector<std::string>{file_name});
  const std::optional<std::string> file = read_file(machine.directory() / file_name);
  ASSERT_TRUE(file.has_value());
  // After the 573-byte header come the 21 question lines, each answer from column 50.
  std::size_t at = 573;
  for (int i = 0; i < 21; ++i) {
    const std::string& answer = i < 11 ? applicant.general[i] : applicant.artist[i - 11];
    const std::size_t end = file->find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(file->substr(at + 50, end - at - 50), answer) << "question " << i + 1;
    at = end + 2;
  }

  // The screens came in their order, the closing screen under the logo, then the scroll-out.
  const auto& frames = machine.frames();
  const auto general_at = first_frame(frames, shows_general_screen);
  const auto artist_at = first_frame(frames, shows_artist_screen);
  const auto closing_at = first_frame(frames, shows_closing_text);
  ASSERT_TRUE(general_at && artist_at && closing_at);
  EXPECT_LT(*general_at, *artist_at);
  EXPECT_LT(*artist_at, *closing_at);
  EXPECT_TRUE(first_frame(
      frames, [](const pc::Frame& f) { return f.display_start == 1920; }, *closing_at));
  expect_exit_screen(machine);
}

TEST(RunApplication, EscBeforeTheQuestionsAreDoneWritesNoFile) {
  const ReferenceRun reference = reference_run();
  struct Stage {
    const char* name;
    int answers_typed;                             // fields answered before the Esc
    std::optional<std::size_t> esc_held_at_frame;  // Esc held down from this frame's time, or
                                                   // typed as the next key instead
    bool (*never_shown)(const pc::Frame&);         // what the Esc must cut off
  };
  // clang-format off
  const std::array<Stage, 5> stages = {{
      {.name = "while the logo slides in", .answers_typed = 0,
       .esc_held_at_frame = reference.logo_sliding, .never_shown = shows_general_screen},
      {.name = "while the first screen is revealed", .answers_typed = 0,
       .esc_held_at_frame = reference.general_reveal + 2,
       .never_shown = [](const pc::Frame& f) { return row_shows(f, 16, 3, "email address"); }},
      {.name = "typed in a field of the first screen", .answers_typed = 4,
       .esc_held_at_frame = std::nullopt, .never_shown = shows_artist_screen},
      {.name = "typed in the last field of the first screen", .answers_typed = 10,
       .esc_held_at_frame = std::nullopt, .never_shown = shows_artist_screen},
      {.name = "typed in a field of the second screen", .answers_typed = 16,
       .esc_held_at_frame = std::nullopt, .never_shown = shows_closing_text},
  }};
  // clang-format on
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    pc::HeadlessMachine machine;
    type_answers(machine, stage.answers_typed);
    if (stage.esc_held_at_frame) {
      machine.esc_down_at(reference.frames[*stage.esc_held_at_frame].time + 1);
    } else {
      machine.key_when_waiting(0x011B);
    }
    ASSERT_EQ(test_support::run_as_loaded(machine, run_application), 0);
    EXPECT_TRUE(files_in(machine.directory()).empty());
    EXPECT_FALSE(first_frame(machine.frames(), shows_closing_text));
    EXPECT_FALSE(first_frame(machine.frames(), stage.never_shown));
    expect_exit_screen(machine);
  }
}

TEST(RunApplication, EscDuringTheClosingRevealKeepsTheFileAndSkipsTheKeyWaitAndScrollOut) {
  const ReferenceRun reference = reference_run();
  pc::HeadlessMachine machine;
  type_answers(machine, 21);  // no key for the closing wait: a wait would stop the run
  machine.esc_down_at(reference.frames[reference.closing_reveal + 8].time + 1);
  ASSERT_EQ(test_support::run_as_loaded(machine, run_application), 0);
  EXPECT_EQ(files_in(machine.directory()), std::vector<std::string>{file_name});
  const auto& frames = machine.frames();
  const auto closing_at = first_frame(frames, shows_closing_text);
  ASSERT_TRUE(closing_at);
  for (std::size_t i = *closing_at; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].display_start, 0) << i;
  expect_exit_screen(machine);
}

// The scroll-out's display starts, from the first frame after the closing screen is complete.
std::vector<uint16_t> starts_after_closing(const std::vector<pc::Frame>& frames, std::size_t from,
                                           std::size_t count) {
  std::vector<uint16_t> starts;
  for (std::size_t i = from; i < from + count && i < frames.size(); ++i)
    starts.push_back(frames[i].display_start);
  return starts;
}

// Frames show the scroll-out's first 24 display starts; right after the 25th step sets 2000
// the exit sequence sets the text mode, so the next frame shows its screen at display start 0.
std::vector<uint16_t> scroll_out_starts() {
  std::vector<uint16_t> starts;
  for (uint16_t s = 80; s <= 1920; s += 80) starts.push_back(s);
  starts.push_back(0);
  return starts;
}

TEST(RunApplication, EscAsTheClosingKeyStillScrollsOutAllTwentyFiveSteps) {
  const ReferenceRun reference = reference_run();
  pc::HeadlessMachine machine;
  type_answers(machine, 21);
  machine.key_when_waiting(0x011B);
  ASSERT_EQ(test_support::run_as_loaded(machine, run_application), 0);
  EXPECT_EQ(files_in(machine.directory()), std::vector<std::string>{file_name});
  const auto& frames = machine.frames();
  // The key is waited for after the closing screen is complete; the scroll-out follows.
  const auto scroll_at = first_frame(
      frames, [](const pc::Frame& f) { return f.display_start == 80; }, reference.closing_done);
  ASSERT_TRUE(scroll_at);
  EXPECT_EQ(starts_after_closing(frames, *scroll_at, 25), scroll_out_starts());
  expect_exit_screen(machine);
}

// The closing screen waits for a key: one typed while it is still being revealed ends the wait
// at once; otherwise the scroll-out starts in the frame after the key comes.
TEST(RunApplication, TheScrollOutStartsWhenTheClosingKeyComes) {
  const ReferenceRun reference = reference_run();
  const pc::MachineTime done = reference.frames[reference.closing_done].time;
  struct KeyCase {
    const char* name;
    pc::MachineTime key_time;
  };
  // clang-format off
  const std::array<KeyCase, 2> cases = {{
      {.name = "typed during the reveal",
       .key_time = reference.frames[reference.closing_reveal + 4].time + 1},
      {.name = "typed two seconds after the reveal", .key_time = done + 2 * pc::crystal_hz},
  }};
  // clang-format on
  for (const KeyCase& key : cases) {
    SCOPED_TRACE(key.name);
    pc::HeadlessMachine machine;
    type_answers(machine, 21);
    machine.key_at(key.key_time, 0x2D78);  // 'x'
    ASSERT_EQ(test_support::run_as_loaded(machine, run_application), 0);
    const auto& frames = machine.frames();
    ASSERT_EQ(frames[reference.closing_done].time, done) << "the run follows the reference run";
    // The wait ends when the screen is complete (its last row is copied just after the retrace
    // before frame closing_done) and the key is there; the scroll-out's first wait then ends
    // with the next retrace, and the frame after it shows the first step.
    const pc::MachineTime completed = reference.frames[reference.closing_done - 1].time + 1;
    const pc::MachineTime wait_ends = std::max(completed, key.key_time);
    const auto retrace_after =
        first_frame(frames, [&](const pc::Frame& f) { return f.time > wait_ends; });
    ASSERT_TRUE(retrace_after);
    for (std::size_t i = reference.closing_done; i <= *retrace_after; ++i) {
      EXPECT_EQ(frames[i].display_start, 0) << "frame " << i;
    }
    EXPECT_EQ(starts_after_closing(frames, *retrace_after + 1, 25), scroll_out_starts());
    expect_exit_screen(machine);
  }
}

}  // namespace
