// The built program in a real terminal: tmux runs quarnapp in a detached 80 x 25 pane, the
// test types a whole application at human speed and, in a second run, pastes it at once, and
// reads the pane back. Both runs must write the same file; the logo, the filled-in question
// screens and the closing screen must show Cell for Cell, in their colours. Skipped where
// tmux or the built program is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/screen_images.hpp"
#include "platform/cp437.hpp"
#include "platform/utf8.hpp"
#include "screen/question_screens.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test_support;

const std::string program = QUARN_BINARY_DIR "/quarnapp";

// The answers, as typed on a UTF-8 terminal, and the bytes the file must hold for them:
// "é" is typed as UTF-8 and arrives as code page 437's 0x82.
// clang-format off
const std::array<std::string, 21> typed = {
    "Nightjar", "NJ", "Ren\u00e9e Jaervinen", "19", "Oulu, Finland", "nj@example.net",
    "Dark Hall", "+358 555 0199", "", "none", "Fluxus, Polar",
    "six years", "a week", "two days", "four or five", "Deluxe Paint IIe", "320x200x256",
    "logos", "Quarn", "Fade and Nightjar", "#amiga",
};
// clang-format on
std::string stored(const std::string& answer) {
  std::string bytes = answer;
  for (std::size_t at; (at = bytes.find("\u00e9")) != std::string::npos;)
    bytes.replace(at, 2, "\x82");
  return bytes;
}
const std::string file_name = "NJ\u2500\u2500APP.TXT";

// quarnapp in a tmux server of its own, in a temporary directory.
class Pane : public test_support::TmuxServer {
 public:
  Pane() : TmuxServer("screens-test") {
    const std::string command = quoted(program) + "; echo $? > exit_code; sleep 60";
    start_session("q", 80, 25, command);
  }
  std::string screen_with_colours() const { return tmux("capture-pane -p -e -t q"); }
  std::string screen() const { return tmux("capture-pane -p -t q"); }
  bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
  void wait_to_show(const std::string& text) const {
    EXPECT_TRUE(wait_for([&] { return shows(text); })) << "never showed: " << text << "\n"
                                                       << screen();
  }
  // One key at a time, as a person types.
  void type(const std::string& utf8) const {
    for (std::size_t at = 0; at < utf8.size();) {
      std::size_t length = 1;
      while (at + length < utf8.size() && (static_cast<uint8_t>(utf8[at + length]) & 0xC0) == 0x80)
        ++length;
      tmux("send-keys -t q -l " + quoted(utf8.substr(at, length)));
      std::this_thread::sleep_for(15ms);
      at += length;
    }
  }
  void enter() const { tmux("send-keys -t q Enter"); }
  void paste(const std::string& text) const {
    std::ofstream(directory() / "paste.txt", std::ios::binary) << text;
    tmux("load-buffer -b application " + quoted((directory() / "paste.txt").string()));
    tmux("paste-buffer -p -d -b application -t q");
  }
  bool running() const { return tmux("has-session -t q && echo yes") == "yes\n"; }
  bool finished() const { return fs::exists(directory() / "exit_code"); }
  std::string exit_code() const { return read_file(directory() / "exit_code"); }
};

// ---- What the pane must show ----

struct Cell {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;
};
using Screen = std::array<std::array<Cell, 80>, 25>;

void place_image(Screen& screen, ScreenImage image, int rows, int first_row) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 80; ++column) {
      screen[first_row + row][column] = {image[row * row_bytes + 2 * column],
                                         image[row * row_bytes + 2 * column + 1]};
    }
  }
}

// The screen with answers typed into `fields`; the last field still being edited, its cursor
// mark after the answer.
template <std::size_t N>
Screen filled_screen(ScreenImage image, int rows, const std::array<FieldSpec, N>& fields,
                     std::size_t first_answer) {
  Screen screen{};
  place_image(screen, logo_image, logo_rows, 0);
  place_image(screen, image, rows, 10);
  for (std::size_t i = 0; i < N; ++i) {
    const std::string answer = stored(typed[first_answer + i]);
    for (std::size_t k = 0; k < answer.size(); ++k) {
      screen[fields[i].row][fields[i].column + k] = {static_cast<uint8_t>(answer[k]), 0x07};
    }
    if (i + 1 == N) screen[fields[i].row][fields[i].column + answer.size()] = {0xFE, 0x0F};
  }
  return screen;
}

// What the pane shows in one Cell: its character and, if the terminal was told, colours.
struct ShownCell {
  char32_t glyph = U' ';
  int foreground = -1, background = -1;  // DOS colour numbers; -1: the terminal's default
};

// Reads a capture-pane -e line: UTF-8 text with SGR colour sequences, in 16 colours or in
// 24-bit colour, mapped back to DOS colour numbers. The colours in force carry over from one
// line to the next, as capture-pane only writes changes.
std::vector<ShownCell> parse_line(const std::string& line, int& fg, int& bg) {
  constexpr std::array<uint32_t, 16> vga = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const auto from_ansi = [](int ansi) {
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
  };
  const auto from_rgb = [&](uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
      if (vga[i] == rgb) return i;
    }
    return -2;
  };
  std::vector<ShownCell> cells;
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == '\x1b' && at + 1 < line.size() && line[at + 1] == '[') {
      const std::size_t end = line.find('m', at);
      if (end == std::string::npos) break;
      std::vector<int> codes;
      std::string number;
      for (std::size_t i = at + 2; i <= end; ++i) {
        if (line[i] == ';' || line[i] == 'm') {
          codes.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += line[i];
        }
      }
      for (std::size_t i = 0; i < codes.size(); ++i) {
        const int c = codes[i];
        if (c == 0)
          fg = bg = -1;
        else if (c >= 30 && c <= 37)
          fg = from_ansi(c - 30);
        else if (c >= 90 && c <= 97)
          fg = from_ansi(c - 90) | 8;
        else if (c >= 40 && c <= 47)
          bg = from_ansi(c - 40);
        else if (c == 39)
          fg = -1;
        else if (c == 49)
          bg = -1;
        else if ((c == 38 || c == 48) && i + 4 < codes.size() && codes[i + 1] == 2) {
          const int colour = from_rgb(
              static_cast<uint32_t>(codes[i + 2] << 16 | codes[i + 3] << 8 | codes[i + 4]));
          (c == 38 ? fg : bg) = colour;
          i += 4;
        }
      }
      at = end + 1;
      continue;
    }
    const char32_t code_point = pc::next_code_point(std::string_view(line), at).value_or(U'\uFFFD');
    cells.push_back({code_point, fg, bg});
  }
  return cells;
}

// Compares every Cell of rows [first, last] of the pane with the expected screen: the glyph
// always, the foreground wherever the glyph shows one, the background wherever it is not black.
// Returns the number of Cells that differ, and describes the first few in `report`.
int mismatches(const std::string& capture, const Screen& expected, int first, int last,
               std::string& report) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= capture.size();) {
    const std::size_t end = capture.find('\n', at);
    lines.push_back(capture.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  int wrong = 0, fg = -1, bg = -1;
  for (int row = 0; row <= last; ++row) {
    const std::vector<ShownCell> shown = row < static_cast<int>(lines.size())
                                             ? parse_line(lines[row], fg, bg)
                                             : std::vector<ShownCell>{};
    if (row < first) continue;
    for (int column = 0; column < 80; ++column) {
      const Cell cell = expected[row][column];
      const char16_t glyph = cell.character == 0 ? u' ' : pc::cp437_unicode[cell.character];
      const ShownCell got = column < static_cast<int>(shown.size()) ? shown[column] : ShownCell{};
      const bool glyph_ok = got.glyph == glyph;
      const bool fg_ok = glyph == u' ' || got.foreground == (cell.attribute & 0x0F) ||
                         (got.foreground == -1 && (cell.attribute & 0x0F) == 0x07);
      const int background = (cell.attribute >> 4) & 0x07;
      const bool bg_ok = background == 0 ? got.background <= 0 : got.background == background;
      if (!(glyph_ok && fg_ok && bg_ok) && ++wrong <= 5) {
        char line[160];
        std::snprintf(
            line, sizeof line,
            "row %d column %d shows U+%04X fg %d bg %d, expected U+%04X attribute 0x%02X\n", row,
            column, static_cast<unsigned>(got.glyph), got.foreground, got.background,
            static_cast<unsigned>(glyph), cell.attribute);
        report += line;
      }
    }
  }
  return wrong;
}

// Waits for the pane to show the expected screen (a reveal may still be flashing its last
// rows), then says what differs if it never does.
void expect_pane_shows(const Pane& pane, const Screen& expected, const char* what) {
  std::string report;
  wait_for(
      [&] {
        report.clear();
        return mismatches(pane.screen_with_colours(), expected, 0, 24, report) == 0;
      },
      3s);
  EXPECT_EQ(report, "") << what;
}

bool can_run() { return fs::exists(program) && have_tmux(); }

// The question lines of the file, each answer from column 50.
void expect_answers_in(const std::string& file) {
  std::size_t at = 573;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const std::size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(file.substr(at + 50, end - at - 50), stored(typed[i])) << "question " << i + 1;
    at = end + 2;
  }
}

// Two runs side by side: one pane gets the whole application pasted at once (and the key for
// the closing screen with it), the other is typed into key by key, and its screens are read
// back on the way.
TEST(RunInTerminal, TypedAtHumanSpeedAndPastedAtOnceGiveTheSameFile) {
  if (!can_run()) GTEST_SKIP() << "needs tmux and the built " << program;
  Pane pasted, typed_in;
  if (!pasted.running() || !typed_in.running()) GTEST_SKIP() << "tmux cannot start a session here";
  pasted.wait_to_show("handle");
  std::string all;
  for (const std::string& answer : typed) all += answer + "\n";
  pasted.paste(all + "x");

  const Pane& pane = typed_in;
  // The logo, with the general screen revealed below it and its first field's cursor mark.
  pane.wait_to_show("handle");
  Screen logo{};
  place_image(logo, logo_image, logo_rows, 0);
  place_image(logo, general_questions_image, general_questions_rows, 10);
  logo[11][17] = {0xFE, 0x0F};
  expect_pane_shows(pane, logo, "the logo");

  for (std::size_t i = 0; i < 11; ++i) {
    pane.type(typed[i]);
    if (i < 10) pane.enter();
  }
  // The last general answer echoed, before its Enter: the whole screen filled in.
  pane.wait_to_show("Fluxus, Polar");
  expect_pane_shows(
      pane, filled_screen(general_questions_image, general_questions_rows, general_fields, 0),
      "the general screen");
  pane.enter();
  pane.wait_to_show("how many years");
  for (std::size_t i = 11; i < 21; ++i) {
    pane.type(typed[i]);
    if (i < 20) pane.enter();
  }
  pane.wait_to_show("#amiga");
  expect_pane_shows(pane,
                    filled_screen(artist_questions_image, artist_questions_rows, artist_fields, 11),
                    "the artist screen");
  pane.enter();
  pane.wait_to_show("Zip Up");
  Screen closing{};
  place_image(closing, logo_image, logo_rows, 0);
  place_image(closing, closing_image, closing_rows, 10);
  expect_pane_shows(pane, closing, "the closing screen");
  pane.type("x");

  for (const Pane* run : {&typed_in, &pasted}) {
    ASSERT_TRUE(wait_for([&] { return run->finished(); })) << run->screen();
    EXPECT_EQ(run->exit_code(), "0\n");
    ASSERT_TRUE(fs::exists(run->directory() / file_name));
  }
  const std::string typed_file = read_file(typed_in.directory() / file_name);
  expect_answers_in(typed_file);
  EXPECT_NE(typed_file.find("Ren\x82"
                            "e Jaervinen"),
            std::string::npos)
      << "\u00e9 is stored as 0x82";
  EXPECT_EQ(read_file(pasted.directory() / file_name), typed_file);
}

}  // namespace
