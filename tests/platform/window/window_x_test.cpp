// The built program in its window under a real X server (Xvfb): what the window shows is
// the rasterizer's picture of the same frame, dot for dot at its scale, also after typing
// has redrawn only the cells it changed, through either renderer; typing a whole
// application gives the terminal's file; Esc held down in the slide-in ends the show at
// once; the exit screen stays up until a key; closing the window or SIGTERM end the run at
// once. Skipped where Xvfb, xdotool or xwd is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/run_application.hpp"
#include "platform/headless.hpp"
#include "platform/vga/vga_picture.hpp"
#include "platform/window/picture_placement.hpp"
#include "tests/platform/window/x_session.hpp"
#include "tests/support/program_run.hpp"
#include "tests/support/read_file.hpp"
#include "tools/icon/program_icon.hpp"

namespace {

using namespace x_session;

const std::string program = QUARN_BINARY_DIR "/quarnapp";
const std::string title = "Quarn Application Generator v1.06";
constexpr pc::MachineTime escape_time = 10 * pc::crystal_hz;

// The rasterizer's picture of a frame at a whole scale, placed at (x, y) in a black area.
Rgb expected_picture(const pc::Frame& frame, pc::BlinkPhase blink, int scale, int width, int height,
                     int x, int y) {
  pc::VgaPicture picture{};
  pc::draw_vga_picture(frame, picture, blink);
  std::vector<uint8_t> rgb(3 * picture.size());
  pc::vga_picture_to_rgb(picture, rgb);
  Rgb out{width, height, std::vector<uint8_t>(3 * static_cast<std::size_t>(width) * height, 0)};
  for (int py = 0; py < pc::vga_picture_height * scale; ++py) {
    for (int px = 0; px < pc::vga_picture_width * scale; ++px) {
      const uint8_t* from =
          &rgb[3 * (static_cast<std::size_t>(py / scale) * pc::vga_picture_width + px / scale)];
      std::copy(from, from + 3, &out.dots[3 * (static_cast<std::size_t>(py + y) * width + px + x)]);
    }
  }
  return out;
}

// The top `rows` rows of dots of a picture.
Rgb top_rows(const Rgb& picture, int rows) {
  Rgb out{picture.width, std::min(rows, picture.height), {}};
  out.dots.assign(picture.dots.begin(),
                  picture.dots.begin() + 3 * static_cast<std::ptrdiff_t>(out.width) * out.height);
  return out;
}

std::size_t differing_dots(const Rgb& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height) return static_cast<std::size_t>(-1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.dots.size(); i += 3)
    n += a.dots[i] != b.dots[i] || a.dots[i + 1] != b.dots[i + 1] || a.dots[i + 2] != b.dots[i + 2];
  return n;
}

// The program on the headless machine with Esc at ten seconds: the screen while it waits in
// the first field, and the exit screen after.
struct HeadlessScreens {
  pc::Frame first_field, exit_screen;
};

const HeadlessScreens& headless_screens() {
  static const HeadlessScreens screens = [] {
    pc::HeadlessMachine machine;
    machine.key_at(escape_time, 0x011B);
    test_support::run_as_loaded(machine, run_application);
    const std::vector<pc::Frame>& frames = machine.frames();
    const auto after = std::find_if(frames.begin(), frames.end(),
                                    [](const pc::Frame& f) { return f.time >= escape_time; });
    // The exit screen as it stays: the program's last act shows the cursor, after the last
    // frame of its run.
    return HeadlessScreens{*(after - 1), machine.machine().current_frame()};
  }();
  return screens;
}

// The first field after "Nightjar", three Backspaces and "t" are typed into it: the program
// on the headless machine, the frame just before Esc, long after the last key.
const pc::Frame& headless_field_typed_into() {
  static const pc::Frame frame = [] {
    pc::HeadlessMachine machine;
    machine.text_when_waiting("Nightjar\b\b\bt");
    machine.key_at(escape_time, 0x011B);
    test_support::run_as_loaded(machine, run_application);
    const std::vector<pc::Frame>& frames = machine.frames();
    return *(std::find_if(frames.begin(), frames.end(),
                          [](const pc::Frame& f) { return f.time >= escape_time; }) -
             1);
  }();
  return frame;
}

// An applicant's answers as typed (UTF-8) and as the program must receive them (CP437): the
// euro sign has no CP437 form and is dropped.
struct Answer {
  const char* typed;
  const char* cp437;
};
// clang-format off
const Answer applicant[] = {
    {"Nightjar", "Nightjar"}, {"NJ", "NJ"}, {"Nina J\u00e4rvinen", "Nina J\x84rvinen"}, {"19", "19"},
    {"Oulu, Finland", "Oulu, Finland"}, {"nj@example.net", "nj@example.net"}, {"Dark Hall", "Dark Hall"},
    {"+358 555 0199", "+358 555 0199"}, {"", ""}, {"none", "none"}, {"Fluxus, Polar", "Fluxus, Polar"},
    {"six years", "six years"}, {"a week", "a week"}, {"two days", "two days"},
    {"four or five", "four or five"}, {"Deluxe Paint IIe", "Deluxe Paint IIe"},
    {"320x200x256", "320x200x256"}, {"logos", "logos"}, {"Quarn", "Quarn"},
    {"the ones with \u00c4\u00d6\u00dc \u00df", "the ones with \x8E\x99\x9A \xE1"},
    {"#amiga 5\u20ac", "#amiga 5"},
};
// clang-format on

struct ApplicationFile {
  std::string name, bytes;
};

// What the terminal gives for these answers (CP437), each ended with Enter: the program on
// the headless machine.
ApplicationFile headless_file(const std::vector<std::string>& answers) {
  ApplicationFile f;
  pc::HeadlessMachine machine;
  for (const std::string& a : answers) machine.text_when_waiting(a + "\r");
  machine.key_when_waiting(0x2D78);  // the key after the closing screen
  test_support::run_as_loaded(machine, run_application);
  for (const auto& entry : fs::directory_iterator(machine.directory())) {
    f.name = entry.path().filename().string();
    f.bytes = test_support::read_file(entry.path());
  }
  return f;
}

// The applicant's file as the terminal gives it.
const ApplicationFile& headless_application() {
  static const ApplicationFile file = [] {
    std::vector<std::string> answers;
    for (const Answer& a : applicant) answers.push_back(a.cp437);
    return headless_file(answers);
  }();
  return file;
}

class WindowUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_tools();
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
    display_ = std::make_unique<VirtualDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "Xvfb did not start";
    char name[] = "/tmp/quarn-window-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
  }
  void TearDown() override {
    window_program_.reset();
    display_.reset();
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  unsigned long start(const std::vector<std::string>& arguments = {"--window"},
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      const fs::path& errors = {}) {
    window_program_ = std::make_unique<WindowProgram>(*display_, program, directory_, arguments,
                                                      environment, errors);
    const unsigned long window = display_->find_window(title);
    EXPECT_NE(window, 0u) << "no window titled \"" << title << "\"";
    return window;
  }

  // Polls the window until it shows `expected` (or one of the `alternatives`); on a miss the
  // last screenshot is kept in the build directory to be looked at.
  // With `rows`, only the top rows of dots count.
  bool shows(unsigned long window, const std::vector<Rgb>& expected, const std::string& what,
             std::chrono::milliseconds limit = 15s, int rows = 0) {
    std::optional<Rgb> shot;
    const bool seen = wait_for(
        [&] {
          shot = display_->screenshot(window);
          if (shot && rows > 0) shot = top_rows(*shot, rows);
          return shot && std::find(expected.begin(), expected.end(), *shot) != expected.end();
        },
        limit, 50ms);
    if (!seen && shot) {
      const fs::path keep = fs::path(QUARN_BINARY_DIR) / ("window-test-" + what + ".ppm");
      write_ppm(*shot, keep);
      write_ppm(expected.front(), fs::path(keep).replace_extension(".expected.ppm"));
      ADD_FAILURE() << what << ": " << differing_dots(*shot, expected.front())
                    << " dots differ from the "
                    << "rasterizer's picture (" << shot->width << "x" << shot->height << "); see "
                    << keep;
    } else if (!seen) {
      ADD_FAILURE() << what << ": no screenshot of the window";
    }
    return seen;
  }

  bool directory_empty() const { return fs::is_empty(directory_); }

  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<WindowProgram> window_program_;
  fs::path directory_;
};

TEST_F(WindowUnderX, ShowsTheRasterizersPictureAtAWholeScaleCentredOnBlack) {
  const pc::Frame& field = headless_screens().first_field;
  ASSERT_NE(pc::frame_row_text(field, 11).find("handle"), std::string::npos)
      << "not the first question screen";
  const unsigned long window = start();
  ASSERT_NE(window, 0u);
  // On a 1600 x 900 desktop two is the largest scale that fits: a 1440 x 800 window.
  EXPECT_TRUE(shows(window, {expected_picture(field, {}, 2, 1440, 800, 0, 0)}, "first-field"));

  // Resized, the picture keeps the largest whole scale that fits and stays centred.
  struct Size {
    int width, height, scale, x, y;
  };
  // clang-format off
  const Size sizes[] = {
      {.width = 1500, .height = 840, .scale = 2, .x = 30, .y = 20},
      {.width = 1000, .height = 700, .scale = 1, .x = 140, .y = 150},
  };
  // clang-format on
  for (const Size& s : sizes) {
    display_->run("xdotool windowsize " + std::to_string(window) + " " + std::to_string(s.width) +
                  " " + std::to_string(s.height));
    EXPECT_TRUE(shows(window, {expected_picture(field, {}, s.scale, s.width, s.height, s.x, s.y)},
                      "resized-" + std::to_string(s.width)));
  }

  // SIGTERM ends the run at once, as in the terminal: the process dies of it, no file.
  kill(window_program_->pid(), SIGTERM);
  const std::optional<int> status = window_program_->wait(5s);
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
  EXPECT_TRUE(directory_empty());
}

TEST_F(WindowUnderX, TypingInAFieldShowsTheRasterizersPictureThroughEitherRenderer) {
  const pc::Frame& field = headless_screens().first_field;
  const pc::Frame& typed = headless_field_typed_into();
  ASSERT_EQ(pc::frame_row_text(typed, 11).substr(17, 7), "Nightt\xFE") << "not the typed field";
  // software: drawn on the window's surface; opengl: through a texture (where Xvfb has no
  // OpenGL, SDL falls back to the surface).
  for (const char* renderer : {"software", "opengl"}) {
    SCOPED_TRACE(renderer);
    const unsigned long window = start({"--window"}, {{"SDL_RENDER_DRIVER", renderer}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(shows(window, {expected_picture(field, {}, 2, 1440, 800, 0, 0)},
                      std::string("typing-field-") + renderer));
    display_->run("xdotool windowfocus --sync " + std::to_string(window) +
                  " && xdotool type --delay 30 Nightjar && xdotool key --delay 30 BackSpace "
                  "BackSpace BackSpace t");
    EXPECT_TRUE(shows(window, {expected_picture(typed, {}, 2, 1440, 800, 0, 0)},
                      std::string("typed-") + renderer));
    kill(window_program_->pid(), SIGTERM);
    ASSERT_TRUE(window_program_->wait(5s).has_value());
  }
}

// The window's _NET_WM_ICON (width, height, then 0xAARRGGBB a dot), once it is there.
std::vector<unsigned long> window_icon_property(const VirtualDisplay& display,
                                                unsigned long window) {
  Display* x = XOpenDisplay(display.name().c_str());
  if (x == nullptr) return {};
  const Atom icon = XInternAtom(x, "_NET_WM_ICON", False);
  std::vector<unsigned long> values;
  wait_for(
      [&] {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            format == 32 && items > 2) {
          // Xlib hands 32-bit items over as longs, sign-extended.
          const auto* longs = reinterpret_cast<const unsigned long*>(data);
          for (unsigned long i = 0; i < items; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
        }
        if (data != nullptr) XFree(data);
        return !values.empty();
      },
      5s);
  XCloseDisplay(x);
  return values;
}

TEST_F(WindowUnderX, CarriesTheProgramsIconAsTheDesktopsIconsAreDrawn) {
  const unsigned long window = start();
  ASSERT_NE(window, 0u);
  const std::vector<unsigned long> icon = window_icon_property(*display_, window);
  ASSERT_GE(icon.size(), 2u) << "the window has no _NET_WM_ICON";
  ASSERT_EQ(icon[0], 64u);
  ASSERT_EQ(icon[1], 64u);
  ASSERT_EQ(icon.size(), 2u + 64 * 64) << "one icon of 64 x 64 dots";
  // The program's icon at 64 x 64 dots, as the desktop's icon of that size is drawn, dot for
  // dot, every dot opaque.
  const std::vector<uint8_t> drawn = program_icon::draw_icon(64);
  int differing = 0;
  for (std::size_t i = 0; i < 64 * 64; ++i) {
    const unsigned long want = 0xFF000000ul | static_cast<unsigned long>(drawn[3 * i]) << 16 |
                               static_cast<unsigned long>(drawn[3 * i + 1]) << 8 | drawn[3 * i + 2];
    differing += icon[2 + i] != want;
  }
  EXPECT_EQ(differing, 0) << "dots of the window's icon differ from the program's icon";
  // And it is the logo's Q: black corners and hole, a yellow top, a red foot.
  const auto at = [&](int x, int y) {
    return icon[2 + static_cast<std::size_t>(y) * 64 + x] & 0xFFFFFF;
  };
  EXPECT_EQ(at(0, 0) | at(63, 0) | at(0, 63) | at(63, 63) | at(32, 28), 0u);
  const auto red = [](unsigned long c) { return c >> 16; };
  const auto green = [](unsigned long c) { return (c >> 8) & 0xFF; };
  EXPECT_TRUE(red(at(32, 7)) > 0xC0 && green(at(32, 7)) > 0xC0) << std::hex << at(32, 7);
  EXPECT_TRUE(red(at(40, 57)) > 0x80 && green(at(40, 57)) < 0x40) << std::hex << at(40, 57);
}

TEST_F(WindowUnderX, FullScreenWithF11AltEnterOrFromTheStartKeepsAWholeScale) {
  if (!on_path("openbox"))
    GTEST_SKIP() << "not installed: openbox (full screen needs a window manager)";
  WindowManager manager(*display_);
  ASSERT_TRUE(manager.ready()) << "openbox did not start";
  const pc::Frame& field = headless_screens().first_field;
  const unsigned long window = start();
  ASSERT_NE(window, 0u);
  const Rgb windowed = expected_picture(field, {}, 2, 1440, 800, 0, 0);
  ASSERT_TRUE(shows(window, {windowed}, "wm-first-field"));
  // Full screen on the 1600 x 900 desktop: still twice, centred on black; and back.
  const Rgb full = expected_picture(field, {}, 2, 1600, 900, 80, 50);
  display_->run("xdotool windowfocus --sync " + std::to_string(window) + " key F11");
  EXPECT_TRUE(shows(window, {full}, "wm-full-screen-f11", 5s));
  display_->run("xdotool key alt+Return");
  EXPECT_TRUE(shows(window, {windowed}, "wm-windowed-again", 5s));
  display_->run("xdotool key alt+Return");
  EXPECT_TRUE(shows(window, {full}, "wm-full-screen-alt-enter", 5s));
  display_->run("xdotool key F11");
  EXPECT_TRUE(shows(window, {windowed}, "wm-windowed-at-the-end", 5s));

  // --fullscreen starts that way.
  kill(window_program_->pid(), SIGTERM);
  ASSERT_TRUE(window_program_->wait(5s).has_value());
  const unsigned long full_window = start({"--window", "--fullscreen"});
  ASSERT_NE(full_window, 0u);
  EXPECT_TRUE(shows(full_window, {full}, "wm-started-full-screen"));
}

TEST_F(WindowUnderX, TypedApplicationGivesTheSameFileAsTheTerminal) {
  const ApplicationFile& expected = headless_application();
  ASSERT_FALSE(expected.bytes.empty());

  // A German keyboard: its letters are keys of their own (xdotool would otherwise map spare
  // key codes for them on the fly, which the window may look up after they are gone), and
  // @ and the euro sign are AltGr combinations.
  if (!on_path("setxkbmap")) GTEST_SKIP() << "not installed: setxkbmap";
  display_->run("setxkbmap -layout de");
  const unsigned long window = start();
  ASSERT_NE(window, 0u);
  // Typed key by key, Enter after each answer, then the key after the closing screen.
  std::string command = "xdotool windowfocus --sync " + std::to_string(window);
  for (const Answer& a : applicant) {
    if (*a.typed != '\0') command += " && xdotool type --delay 8 -- '" + std::string(a.typed) + "'";
    command += " && xdotool key Return";
  }
  display_->run(command + " && xdotool key x");

  // The file is written before the closing screen; the exit screen follows the key.
  const fs::path file = directory_ / expected.name;
  EXPECT_TRUE(wait_for([&] { return fs::exists(file); }, 20s)) << "no " << expected.name;
  const pc::Frame& exit_screen = headless_screens().exit_screen;
  const Rgb exit_on = expected_picture(exit_screen, {true, true}, 2, 1440, 800, 0, 0);
  const Rgb exit_off = expected_picture(exit_screen, {false, true}, 2, 1440, 800, 0, 0);
  EXPECT_TRUE(shows(window, {exit_on, exit_off}, "typed-exit-screen", 20s));
  const std::string bytes = test_support::read_file(file);
  EXPECT_EQ(bytes, expected.bytes);
  EXPECT_NE(bytes.find("Nina J\x84rvinen"), std::string::npos);

  display_->run("xdotool key space");
  const std::optional<int> status = window_program_->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// Characters that no key of the keymap types (an input method's, an auto-type tool's) come
// from SDL as text alone, without a key press: each reaches its field, whether it comes first
// in the field or after Enter, Backspace, Tab or an arrow.
TEST_F(WindowUnderX, CharactersWithoutAKeyReachTheFieldWhateverKeysCameBefore) {
  if (!on_path("setxkbmap")) GTEST_SKIP() << "not installed: setxkbmap";
  display_->run("setxkbmap -layout de");
  const unsigned long window = start();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(shows(window,
                    {expected_picture(headless_screens().first_field, {}, 2, 1440, 800, 0, 0)},
                    "keyless-first-field"));
  // Bound to spare key codes once the window is up, as such a tool binds them: the window
  // knows no key there, and xdotool finds them bound (it does not bind and unbind them
  // around each character, which the window might look up too late).
  ASSERT_TRUE(display_->bind_spare_keys({"eacute", "ccedilla", "Ccedilla"}));
  struct Field {
    const char* keys_before;  // xdotool key names, pressed first
    const char* typed;        // then typed
    const char* cp437;        // what the field holds
  };
  // clang-format off
  const Field fields[] = {
      {.keys_before = "", .typed = "\u00e9\u00e7", .cp437 = "\x82\x87"},
      {.keys_before = "", .typed = "NJ", .cp437 = "NJ"},
      {.keys_before = "x BackSpace", .typed = "\u00e9t\u00e9", .cp437 = "\x82t\x82"},
      {.keys_before = "Tab", .typed = "\u00c7", .cp437 = "\x80"},
      {.keys_before = "Left", .typed = "\u00e7a", .cp437 = "\x87" "a"},
      {.keys_before = "Up Down", .typed = "\u00e9", .cp437 = "\x82"},
  };
  // clang-format on
  std::vector<std::string> answers(21);
  std::string command = "xdotool windowfocus --sync " + std::to_string(window);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i < std::size(fields)) {
      const Field& f = fields[i];
      if (*f.keys_before != '\0')
        command += " && xdotool key --delay 8 " + std::string(f.keys_before);
      command += " && xdotool type --delay 8 -- '" + std::string(f.typed) + "'";
      answers[i] = f.cp437;
    }
    command += " && xdotool key Return";
  }
  display_->run(command);
  const ApplicationFile expected = headless_file(answers);
  const fs::path file = directory_ / expected.name;
  EXPECT_TRUE(wait_for([&] { return fs::exists(file); }, 20s)) << "no " << expected.name;
  EXPECT_EQ(test_support::read_file(file), expected.bytes);
  kill(window_program_->pid(), SIGTERM);
  EXPECT_TRUE(window_program_->wait(5s).has_value());
}

TEST_F(WindowUnderX, PastedApplicationGivesTheSameFileAsTheTerminal) {
  const ApplicationFile& expected = headless_application();
  ASSERT_FALSE(expected.bytes.empty());
  // The whole applicant at once, much more than the 15 keys the BIOS buffer holds: it goes in
  // as room frees, as a paste into the terminal does. Lines end in CR LF here, one Enter each.
  std::string text;
  for (const Answer& a : applicant) text += std::string(a.typed) + "\r\n";
  text += "x";
  struct Way {
    const char* name;
    std::string command;  // with the window's id appended
  };
  // clang-format off
  const Way ways[] = {
      {.name = "Shift+Insert", .command = "xdotool key shift+Insert"},
      {.name = "the middle button", .command = "xdotool mousemove 800 450 click 2"},
  };
  // clang-format on
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    for (const auto& entry : fs::directory_iterator(directory_)) fs::remove_all(entry.path());
    const unsigned long window = start();
    ASSERT_NE(window, 0u);
    const pc::Frame& field = headless_screens().first_field;
    ASSERT_TRUE(
        shows(window, {expected_picture(field, {}, 2, 1440, 800, 0, 0)}, "paste-first-field"));
    SelectionOwner selection(display_->name(), text);
    ASSERT_TRUE(selection.ok());
    display_->run("xdotool windowfocus --sync " + std::to_string(window) + " && " + way.command);
    const fs::path file = directory_ / expected.name;
    EXPECT_TRUE(wait_for(
        [&] { return fs::exists(file) && fs::file_size(file) == expected.bytes.size(); }, 20s))
        << "no " << expected.name;
    EXPECT_EQ(test_support::read_file(file), expected.bytes);
    kill(window_program_->pid(), SIGTERM);
    EXPECT_TRUE(window_program_->wait(5s).has_value());
  }
}

// In a directory where no file can be made, the program's message and the system's reason
// come on standard error once the window is gone, as the terminal says them.
TEST_F(WindowUnderX, AFileFailureIsSaidOnStandardErrorOnceTheWindowIsGone) {
  const fs::path errors = fs::path(QUARN_BINARY_DIR) / "window-test-file-failure-stderr.txt";
  const std::vector<std::string> arguments{"--window"};
  window_program_ =
      std::make_unique<WindowProgram>(*display_, program, "/proc", arguments,
                                      std::vector<std::pair<std::string, std::string>>{}, errors);
  const unsigned long window = display_->find_window(title);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(shows(window,
                    {expected_picture(headless_screens().first_field, {}, 2, 1440, 800, 0, 0)},
                    "failure-first-field"));
  std::string text;
  for (int i = 0; i < 21; ++i) text += "x\n";
  SelectionOwner selection(display_->name(), text);
  ASSERT_TRUE(selection.ok());
  display_->run("xdotool windowfocus --sync " + std::to_string(window) + " key shift+Insert");
  const pc::Frame& exit_screen = headless_screens().exit_screen;
  ASSERT_TRUE(shows(window,
                    {expected_picture(exit_screen, {true, true}, 2, 1440, 800, 0, 0),
                     expected_picture(exit_screen, {false, true}, 2, 1440, 800, 0, 0)},
                    "failure-exit-screen"));
  EXPECT_EQ(test_support::read_file(errors), "") << "said before the window is gone";
  display_->run("xdotool key space");
  const std::optional<int> status = window_program_->wait(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_EQ(test_support::read_file(errors),
            "Couldn't create application file. (cannot create x\u2500\u2500\u2500APP.TXT: " +
                std::string(std::strerror(ENOENT)) + ")\n");
  fs::remove(errors);
}

TEST_F(WindowUnderX, EscHeldInTheSlideInEndsTheShowAtOnceAndTheExitScreenWaitsForAKey) {
  const pc::Frame& exit_screen = headless_screens().exit_screen;
  const std::vector<Rgb> exit_pictures = {
      expected_picture(exit_screen, {true, true}, 2, 1440, 800, 0, 0),
      expected_picture(exit_screen, {false, true}, 2, 1440, 800, 0, 0)};
  // The sound card's counts, written when the audio device closes at the end.
  const fs::path audio_stats = fs::path(QUARN_BINARY_DIR) / "window-test-audio-stats.txt";
  fs::remove(audio_stats);
  const unsigned long window = start({"--window"}, {{"QUARN_AUDIO_STATS", audio_stats.string()}});
  ASSERT_NE(window, 0u);
  // What the window showed just before Esc went down: the show had not reached the questions
  // (the first field), so it is the Esc watch of the transitions that must end it.
  const std::optional<Rgb> before = display_->screenshot(window);
  display_->run("xdotool windowfocus " + std::to_string(window) + " keydown Escape");
  const auto down = Clock::now();
  ASSERT_TRUE(before.has_value());
  EXPECT_NE(*before, expected_picture(headless_screens().first_field, {}, 2, 1440, 800, 0, 0));
  // Seen while held: the exit sequence has cleared the screen and shows the title line (its
  // first row of cells, 32 rows of dots) well before the key is let go.
  EXPECT_TRUE(shows(window, {top_rows(exit_pictures[0], 32)}, "esc-held-exit-title", 900ms, 32));
  std::this_thread::sleep_until(down + 1s);
  display_->run("xdotool keyup Escape");

  // Letting go of Esc is no key press: the exit screen stays until one.
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(window_program_->running());
  // The exit screen as the DOS prompt showed it, its cursor blinking (16 frames on, 16 off):
  // each phase is seen in turn.
  EXPECT_TRUE(shows(window, {exit_pictures[0]}, "exit-screen-cursor-on", 2s));
  EXPECT_TRUE(shows(window, {exit_pictures[1]}, "exit-screen-cursor-off", 2s));
  EXPECT_TRUE(shows(window, {exit_pictures[0]}, "exit-screen-cursor-on-again", 2s));
  EXPECT_TRUE(directory_empty()) << "a file was written";
  display_->run("xdotool key Return");
  const std::optional<int> status = window_program_->wait(5s);
  ASSERT_TRUE(status.has_value()) << "the exit screen did not end with a key";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;

  // The music went through the audio output: the chip rendered samples and the device
  // played them.
  std::ifstream stats(audio_stats);
  std::map<std::string, unsigned long long> counts;
  std::string name;
  unsigned long long value = 0;
  while (stats >> name >> value) counts[name] = value;
  EXPECT_GT(counts["rendered"], 0u) << "no audio stats in " << audio_stats;
  EXPECT_GT(counts["played"], 0u);
}

TEST_F(WindowUnderX, AKeyHeldPastTheEndIsNoKeyPressedAtTheExitScreen) {
  // Esc held down in the first field, and on well past the end of the exit sequence: the
  // keyboard repeats it all the while, but only a key pressed at the exit screen ends it.
  const pc::Frame& field = headless_screens().first_field;
  const pc::Frame& exit_screen = headless_screens().exit_screen;
  const std::vector<Rgb> exit_pictures = {
      expected_picture(exit_screen, {true, true}, 2, 1440, 800, 0, 0),
      expected_picture(exit_screen, {false, true}, 2, 1440, 800, 0, 0)};
  const unsigned long window = start();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(shows(window, {expected_picture(field, {}, 2, 1440, 800, 0, 0)}, "held-first-field"));
  display_->run("xdotool windowfocus --sync " + std::to_string(window) + " keydown Escape");
  EXPECT_TRUE(shows(window, exit_pictures, "held-exit-screen", 5s));
  std::this_thread::sleep_for(1s);  // repeats at the exit screen
  display_->run("xdotool keyup Escape");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(window_program_->running()) << "the held key's repeats dismissed the exit screen";
  display_->run("xdotool key Escape");
  const std::optional<int> status = window_program_->wait(5s);
  ASSERT_TRUE(status.has_value()) << "the exit screen did not end with a key";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

TEST_F(WindowUnderX, ClosingTheWindowEndsTheRunAtOnceOrDismissesTheExitScreen) {
  const pc::Frame& field = headless_screens().first_field;
  {
    const unsigned long window = start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(
        shows(window, {expected_picture(field, {}, 2, 1440, 800, 0, 0)}, "close-first-field"));
    display_->close_window(window);
    const std::optional<int> status = window_program_->wait(3s);
    ASSERT_TRUE(status.has_value()) << "still running after the window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 143) << "status " << *status;
    EXPECT_TRUE(directory_empty());
  }
  {
    const unsigned long window = start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(
        shows(window, {expected_picture(field, {}, 2, 1440, 800, 0, 0)}, "close-first-field-2"));
    display_->run("xdotool windowfocus " + std::to_string(window) + " key Escape");
    const pc::Frame& exit_screen = headless_screens().exit_screen;
    ASSERT_TRUE(shows(window,
                      {expected_picture(exit_screen, {true, true}, 2, 1440, 800, 0, 0),
                       expected_picture(exit_screen, {false, true}, 2, 1440, 800, 0, 0)},
                      "close-exit-screen"));
    display_->close_window(window);
    const std::optional<int> status = window_program_->wait(3s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the program's own code; status " << *status;
  }
}

// The window's X connection goes away: the X server dies, a program kills the window's
// connection (xdotool windowkill, as xkill does), or another client destroys the window.
// Whether in the slide-in or at a field, the run ends at once as on a hangup: one line on
// standard error, and the process dies of SIGHUP (129 in the shell), leaving no file.
TEST_F(WindowUnderX, WhenTheWindowsDisplayGoesAwayTheRunEndsAsOnAHangup) {
  struct Way {
    const char* name;
    std::function<void(VirtualDisplay&, unsigned long window)> end;
    std::string says;  // the line on standard error begins so
    bool names_the_display;
  };
  // clang-format off
  const Way ways[] = {
      {.name = "another client destroys the window",
       .end = [](VirtualDisplay& d, unsigned long w) { EXPECT_TRUE(d.destroy_window(w)); },
       .says = "quarnapp: another program destroyed the window; ended as on a hangup\n",
       .names_the_display = false},
      {.name = "xdotool windowkill",
       .end = [](VirtualDisplay& d, unsigned long w) { d.run("xdotool windowkill " + std::to_string(w)); },
       .says = "quarnapp: lost the connection to the display ", .names_the_display = true},
      {.name = "the X server dies", .end = [](VirtualDisplay& d, unsigned long) { d.kill_server(); },
       .says = "quarnapp: lost the connection to the display ", .names_the_display = true},
  };
  // clang-format on
  const fs::path errors = fs::path(QUARN_BINARY_DIR) / "window-test-hangup-stderr.txt";
  for (const Way& way : ways) {
    for (const bool at_a_field : {false, true}) {
      SCOPED_TRACE(std::string(way.name) +
                   (at_a_field ? " at the first field" : " in the slide-in"));
      display_ = std::make_unique<VirtualDisplay>();  // a dead one is no good for the next
      ASSERT_TRUE(display_->ok());
      const unsigned long window = start({"--window"}, {}, errors);
      ASSERT_NE(window, 0u);
      if (at_a_field) {
        ASSERT_TRUE(shows(
            window, {expected_picture(headless_screens().first_field, {}, 2, 1440, 800, 0, 0)},
            "hangup-first-field"));
      }
      const std::string says = way.says + (way.names_the_display ? display_->name() + " (" : "");
      way.end(*display_, window);
      const std::optional<int> status = window_program_->wait(5s);
      ASSERT_TRUE(status.has_value()) << "still running 5 s after";
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << "status " << *status;
      const std::string said = test_support::read_file(errors);
      EXPECT_EQ(said.rfind(says, 0), 0u) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_TRUE(directory_empty());
    }
  }
  fs::remove(errors);
}

TEST_F(WindowUnderX, OtherSignalsEndTheRunAsSigtermDoesAndStretchGivesTheMonitorsShape) {
  struct Case {
    std::vector<std::string> arguments;
    int signal_number;
    int width, height;  // the window on a 1600 x 900 desktop
  };
  // clang-format off
  const Case cases[] = {
      {.arguments = {"--window"}, .signal_number = SIGINT, .width = 1440, .height = 800},
      // Stretched: the largest 4:3 picture that fits, as full screen shows it.
      {.arguments = {"--window", "--stretch"}, .signal_number = SIGHUP, .width = 1200, .height = 900},
  };
  // clang-format on
  for (const Case& c : cases) {
    const unsigned long window = start(c.arguments);
    ASSERT_NE(window, 0u);
    std::optional<Rgb> shot;
    EXPECT_TRUE(wait_for(
        [&] {
          shot = display_->screenshot(window);
          return shot && shot->width == c.width && shot->height == c.height;
        },
        5s))
        << c.arguments.back();
    kill(window_program_->pid(), c.signal_number);
    const std::optional<int> status = window_program_->wait(5s);
    ASSERT_TRUE(status.has_value()) << "still running after signal " << c.signal_number;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number)
        << "status " << *status;
  }
  EXPECT_TRUE(directory_empty());
}

// Stretched on a 1600 x 1000 desktop with a window manager: the largest 4:3 window whose
// frame fits on the desktop, centred (once SDL hears of the frame), not 720 x 540.
TEST_F(WindowUnderX, StretchedTheLargest4By3WindowWhoseFrameFitsOpens) {
  if (!on_path("openbox")) GTEST_SKIP() << "not installed: openbox";
  display_ = std::make_unique<VirtualDisplay>("1600x1000x24");
  ASSERT_TRUE(display_->ok());
  WindowManager manager(*display_);
  ASSERT_TRUE(manager.ready()) << "openbox did not start";
  const unsigned long window = start({"--window", "--stretch"});
  ASSERT_NE(window, 0u);
  std::optional<VirtualDisplay::WindowPlace> place;
  pc::window::Placement expected;
  const bool fits = wait_for(
      [&] {
        place = display_->place_of(window);
        if (!place || place->top == 0) return false;
        expected = pc::window::window_size_on(1600 - static_cast<int>(place->left + place->right),
                                              1000 - static_cast<int>(place->top + place->bottom),
                                              pc::window::PictureShape::monitor_4_3);
        return place->width == expected.width && place->height == expected.height &&
               place->x - place->left >= 0 && place->y - place->top >= 0 &&
               place->x + place->width + place->right <= 1600 &&
               place->y + place->height + place->bottom <= 1000;
      },
      10s);
  ASSERT_TRUE(place.has_value());
  EXPECT_TRUE(fits) << place->width << "x" << place->height << " at " << place->x << "," << place->y
                    << ", frame " << place->left << " " << place->right << " " << place->top << " "
                    << place->bottom << "; expected " << expected.width << "x" << expected.height;
  EXPECT_EQ(place->width * 3, place->height * 4);
  EXPECT_GT(place->height, 900) << "not the largest that fits";
}

TEST(WindowWithoutX, NoWindowToBeHadIsSaidOnceWithExitCode2) {
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  // No desktop at all, or one that is not there, and SDL left to choose its driver as it
  // does for a person: it must not settle for one that shows nothing and run on unseen. A
  // login's own run-time directory, so that the Wayland library has nothing to say itself.
  char runtime[] = "/tmp/quarn-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);
  const char* displays[] = {"-u DISPLAY", "DISPLAY=:65000"};
  for (const char* display : displays) {
    SCOPED_TRACE(display);
    const std::string command = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                std::string(display) + " XDG_RUNTIME_DIR=" + runtime +
                                " timeout -s KILL 10 '" + program + "' --window 2>&1 </dev/null";
    int status = -1;
    const std::string out = test_support::run(command, &status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) {
      ADD_FAILURE() << "still running after 10 s";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_EQ(out.rfind("quarnapp: cannot open a window (", 0), 0u) << out;
    EXPECT_NE(out.find("without --window"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  // Asked for by name, a driver that shows nothing is taken: the run goes on (until killed).
  const std::string named =
      "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
      "XDG_RUNTIME_DIR=" +
      std::string(runtime) + " timeout -s TERM 2 '" + program + "' --window 2>&1 </dev/null";
  int status = -1;
  const std::string out = test_support::run(named, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124)
      << "status " << status << ": " << out;
  fs::remove_all(runtime);
}

}  // namespace
