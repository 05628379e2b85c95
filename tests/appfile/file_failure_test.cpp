// A whole scripted applicant whose file cannot be created or written: the program must end
// as after a normal run (exit screen, return code 0) but without the closing screen, with
// the failure message printed and kept for the person to read after the run.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/run_application.hpp"
#include "platform/dos_files.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "tests/support/program_run.hpp"

namespace {

namespace fs = std::filesystem;

// Answers 1 to 21, the abbreviation "AB" second; each typed and ended with Enter.
// clang-format off
const std::array<std::string, 21> answers{
    "Kestrel", "AB", "Kim Berg", "23", "Lund, Sweden", "k@example.net", "Low Orbit",
    "+46 555 0100", "", "none", "", "ten years", "a day", "an hour", "two",
    "Deluxe Paint", "mode 13h", "fonts", "Quarn", "many", "#pixel"};
const std::string file_name = "AB\u2500\u2500APP.TXT";

struct Case {
  const char* what;
  std::function<void(pc::HeadlessMachine&)> prepare;
  const char* message;
  std::string failure;  // the platform's reason, said beside the message
};
// clang-format on

TEST(AppfileRun, AFileFailureEndsAWholeRunThroughTheExitScreen) {
  // clang-format off
  const std::array<Case, 3> cases{{
      {.what = "create fails", .prepare = [](pc::HeadlessMachine& m) { m.fail_create(); },
       .message = "Couldn't create application file.",
       .failure = "cannot create " + file_name + ": " + std::strerror(EACCES)},
      {.what = "fifth answer's write fails",
       .prepare = [](pc::HeadlessMachine& m) { m.fail_write_number(15); },
       .message = "Couldn't write to the application file.",
       .failure = "cannot write " + file_name + ": " + std::strerror(ENOSPC)},
      {.what = "close fails", .prepare = [](pc::HeadlessMachine& m) { m.fail_close(); },
       .message = "Couldn't write to the application file.",
       .failure = "cannot write " + file_name + ": " + std::strerror(EIO)},
  }};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::HeadlessMachine machine;
    c.prepare(machine);
    for (const std::string& answer : answers) machine.text_when_waiting(answer + "\r");
    // No key is scripted for the closing screen: a run that went on to it would throw.
    ASSERT_EQ(test_support::run_as_loaded(machine, run_application), 0);

    // Nothing of the file is left: its name only ever holds a whole application.
    EXPECT_TRUE(fs::is_empty(machine.directory()));
    // The message first, at the top left of a fresh screen, then the exit line feed.
    EXPECT_EQ(machine.printed(), std::string(c.message) + "\r\n" + "\r\n\n");
    EXPECT_EQ(machine.kept_messages(), std::vector<std::string>{c.message});
    // The platform's account of the failure, which the front end says beside the message.
    EXPECT_EQ(machine.machine().dos_files().failure(), c.failure);
    for (const pc::Frame& frame : machine.frames()) {
      ASSERT_NE(pc::frame_row_text(frame, 13).substr(19, 6), "Zip Up") << "closing screen shown";
    }
    const pc::Frame last = machine.machine().current_frame();
    EXPECT_EQ(pc::frame_row_text(last, 0).substr(0, 33), "Quarn Application Generator v1.06");
    EXPECT_EQ(pc::frame_attribute(last, 0, 0), 0x0F);
    EXPECT_TRUE(last.cursor_visible());
  }
}

}  // namespace
