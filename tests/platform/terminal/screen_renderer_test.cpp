// The renderer's output played on a model terminal must show exactly each frame, through
// edits, display-start moves and cursor changes, in both colour modes; beside that, the
// costs that make it worth having: nothing for an unchanged frame, a few bytes for one cell,
// the terminal's scroll for a moved display start.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/cp437_unicode.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "tests/platform/terminal/terminal_model.hpp"

namespace pc::terminal {
namespace {

constexpr int memory_rows = 50;

// Text memory of 50 rows, and frames of 25 rows from a display start, as the display shows.
struct TextMemory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(memory_rows * screen_columns * 2);
  TextMemory() {
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      bytes[i] = ' ';
      bytes[i + 1] = 0x07;
    }
  }
  void write(int row, int column, std::string_view text, uint8_t attribute) {
    for (char c : text) {
      const std::size_t i = static_cast<std::size_t>(row * screen_columns + column++) * 2;
      bytes[i] = static_cast<uint8_t>(c);
      bytes[i + 1] = attribute;
    }
  }
  Frame frame(int start_row, uint16_t cursor_shape = 0x0800, int cursor_row = 0,
              int cursor_column = 0) const {
    Frame f;
    f.display_start = static_cast<uint16_t>(start_row * screen_columns);
    std::copy_n(bytes.begin() + start_row * screen_columns * 2, f.cells.size(), f.cells.begin());
    f.cursor_shape = cursor_shape;
    f.cursor_row = static_cast<uint8_t>(cursor_row);
    f.cursor_column = static_cast<uint8_t>(cursor_column);
    return f;
  }
};

// A busy screen: every row different and coloured, so that nothing matches by chance.
TextMemory busy_memory() {
  TextMemory memory;
  for (int row = 0; row < memory_rows; ++row) {
    std::string text;
    for (int column = 0; column < screen_columns; ++column)
      text += static_cast<char>(0x21 + (row * 7 + column) % 94);
    memory.write(row, 0, text, static_cast<uint8_t>(0x01 + row % 15 + ((row % 8) << 4)));
  }
  return memory;
}

struct Mode {
  RenderOptions options;
  const char* name;
};
const TerminalCharset latin1("ISO-8859-1");
const TerminalCharset ascii_without_line_drawing = [] {
  TerminalCharset charset("ANSI_X3.4-1968");
  charset.set_line_drawing(false);
  return charset;
}();

// What a terminal in `charset` shows for one character drawn alone.
char32_t glyph_alone(const TerminalCharset& charset, uint8_t character) {
  std::string bytes;
  bool in_line_drawing = false;
  charset.append_glyph(bytes, character, in_line_drawing);
  if (bytes.size() == 4 && bytes.starts_with("\x1b(0"))
    return TerminalModel::line_drawing_glyph(static_cast<uint8_t>(bytes[3]));
  EXPECT_EQ(bytes.size(), 1u) << "character " << int(character);
  return static_cast<uint8_t>(bytes.back());
}

// clang-format off
const Mode modes[] = {
    {.options = {.truecolor = false, .synchronized_update = false}, .name = "16 colours"},
    {.options = {.truecolor = true, .synchronized_update = false}, .name = "truecolor"},
    {.options = {.truecolor = false, .synchronized_update = true},
     .name = "16 colours, synchronized"},
    {.options = {.truecolor = true, .synchronized_update = true},
     .name = "truecolor, synchronized"},
};
// clang-format on
// Terminals in another character set than UTF-8.
// clang-format off
const Mode eight_bit_modes[] = {
    {.options = {.truecolor = false, .synchronized_update = false, .charset = &latin1},
     .name = "Latin-1 with line drawing"},
    {.options = {.truecolor = true, .synchronized_update = true, .charset = &ascii_without_line_drawing},
     .name = "ASCII, no line drawing"},
};
// clang-format on

TEST(ScreenRenderer, EveryFrameShowsExactlyOnTheTerminal) {
  std::vector<Mode> all(std::begin(modes), std::end(modes));
  all.insert(all.end(), std::begin(eight_bit_modes), std::end(eight_bit_modes));
  for (const Mode& mode : all) {
    SCOPED_TRACE(mode.name);
    std::mt19937 random(1991);
    TextMemory memory = busy_memory();
    ScreenRenderer renderer(mode.options);
    TerminalModel terminal(100, 30);  // a terminal larger than the picture
    if (const TerminalCharset* charset = mode.options.charset)
      terminal.read_eight_bit([charset](uint8_t c) { return glyph_alone(*charset, c); });
    int start_row = 10;
    for (int step = 0; step < 300; ++step) {
      switch (random() % 7) {
        case 0:
        case 1: {  // a few cells typed somewhere
          const int n = 1 + static_cast<int>(random() % 12);
          for (int k = 0; k < n; ++k) {
            const int row = static_cast<int>(random() % memory_rows),
                      column = static_cast<int>(random() % screen_columns);
            const char c = static_cast<char>(random() % 256);
            memory.write(row, column, std::string_view(&c, 1),
                         static_cast<uint8_t>(random() % 128));
          }
          break;
        }
        case 2: {  // a whole row erased or flashed
          const int row = static_cast<int>(random() % memory_rows);
          memory.write(row, 0, std::string(screen_columns, random() % 2 ? ' ' : '\xDB'),
                       static_cast<uint8_t>(random() % 2 ? 0x00 : 0x0F));
          break;
        }
        case 3:
        case 4:  // the display start moves by whole rows
          start_row = std::clamp(start_row + static_cast<int>(random() % 7) - 3, 0,
                                 memory_rows - screen_rows);
          break;
        case 5: {  // cells close together on one row, with short unchanged gaps between
          const int row = static_cast<int>(random() % memory_rows);
          const int column = static_cast<int>(random() % (screen_columns - 8));
          for (int offset : {0, 2, 5, 7})
            memory.write(row, column + offset, "#", static_cast<uint8_t>(random() % 128));
          break;
        }
        default: break;  // an unchanged frame
      }
      const bool cursor_on = random() % 3 == 0;
      const Frame frame = memory.frame(start_row, cursor_on ? 0x0607 : 0x0800,
                                       static_cast<int>(random() % screen_rows),
                                       static_cast<int>(random() % screen_columns));
      terminal.play(renderer.render(frame));
      ASSERT_TRUE(terminal.shows(frame)) << "step " << step;
      ASSERT_FALSE(terminal.in_line_drawing()) << "text after a frame must be ASCII";
      ASSERT_EQ(terminal.sync_depth(), 0);
      ASSERT_EQ(terminal.cursor_visible(), cursor_on) << "step " << step;
      if (cursor_on) {
        ASSERT_EQ(terminal.cursor_row(), frame.cursor_row);
        ASSERT_EQ(terminal.cursor_column(), frame.cursor_column);
        ASSERT_EQ(terminal.cursor_style(), 3);  // underline, as shape 0x0607
      }
    }
    EXPECT_GT(terminal.scrolls(), 0);
  }
}

TEST(ScreenRenderer, UnchangedFrameSendsNothingAndOneCellIsShort) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    TextMemory memory = busy_memory();
    ScreenRenderer renderer(mode.options);
    const std::string first = renderer.render(memory.frame(0));
    EXPECT_GT(first.size(), 2000u);
    EXPECT_EQ(renderer.render(memory.frame(0)), "");
    memory.write(12, 40, "x", 0x4F);
    const std::string one = renderer.render(memory.frame(0));
    // Cursor move, colours and the character; the synchronized marks add 16 more.
    const std::size_t limit =
        (mode.options.truecolor ? 44u : 24u) + (mode.options.synchronized_update ? 16u : 0u);
    EXPECT_LE(one.size(), limit) << ::testing::PrintToString(one);
    EXPECT_NE(one.find('x'), std::string::npos);
  }
}

TEST(ScreenRenderer, DisplayStartMovesUseTheTerminalsScroll) {
  struct Move {
    int from_row, to_row;
    const char* scroll;
  };
  // clang-format off
  const Move moves[] = {
      {.from_row = 0, .to_row = 1, .scroll = "\x1b[S"},
      {.from_row = 5, .to_row = 2, .scroll = "\x1b[3T"},
      {.from_row = 11, .to_row = 10, .scroll = "\x1b[T"},
      {.from_row = 0, .to_row = 20, .scroll = "\x1b[20S"},
  };
  // clang-format on
  for (const Move& move : moves) {
    TextMemory memory = busy_memory();
    ScreenRenderer renderer;
    TerminalModel terminal(80, 25);
    const std::string first = renderer.render(memory.frame(move.from_row));
    terminal.play(first);
    const std::string moved = renderer.render(memory.frame(move.to_row));
    terminal.play(moved);
    EXPECT_TRUE(terminal.shows(memory.frame(move.to_row)));
    EXPECT_NE(moved.find(move.scroll), std::string::npos)
        << move.from_row << " to " << move.to_row << ::testing::PrintToString(moved.substr(0, 40));
    // Only the rows scrolled in are drawn.
    const std::size_t rows_in = static_cast<std::size_t>(std::abs(move.to_row - move.from_row));
    EXPECT_LT(moved.size(), first.size() * (rows_in + 1) / 25 + 100);
  }
}

TEST(ScreenRenderer, NoScrollWhenTheContentDidNotShift) {
  // The display start moved, but the rows that would scroll differ from what is shown.
  TextMemory memory;  // blank
  ScreenRenderer renderer;
  renderer.render(memory.frame(0));
  memory.write(3, 0, "logo", 0x0E);
  const std::string out = renderer.render(memory.frame(1));
  EXPECT_EQ(out.find("\x1b[S"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[T"), std::string::npos);
}

TEST(ScreenRenderer, ColoursInBothModes) {
  struct ColourCase {
    uint8_t attribute;
    const char* ansi;
    const char* truecolor;
  };
  // clang-format off
  const ColourCase colours[] = {
      // yellow on blue
      {.attribute = 0x1E, .ansi = "\x1b[93;44m", .truecolor = "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      // brown on black
      {.attribute = 0x06, .ansi = "\x1b[33;40m", .truecolor = "\x1b[38;2;170;85;0;48;2;0;0;0m"},
      // white on red
      {.attribute = 0x4F,
       .ansi = "\x1b[97;41m",
       .truecolor = "\x1b[38;2;255;255;255;48;2;170;0;0m"},
      // dark grey
      {.attribute = 0x08, .ansi = "\x1b[90;40m", .truecolor = "\x1b[38;2;85;85;85;48;2;0;0;0m"},
      // blue on light grey
      {.attribute = 0x71,
       .ansi = "\x1b[34;47m",
       .truecolor = "\x1b[38;2;0;0;170;48;2;170;170;170m"},
      // blink bit not drawn
      {.attribute = 0xF5,
       .ansi = "\x1b[35;47m",
       .truecolor = "\x1b[38;2;170;0;170;48;2;170;170;170m"},
  };
  // clang-format on
  for (const ColourCase& c : colours) {
    TextMemory memory;
    memory.write(0, 0, std::string(screen_columns, 'A'), c.attribute);
    for (int row = 1; row < screen_rows; ++row)
      memory.write(row, 0, std::string(screen_columns, 'A'), c.attribute);
    for (const bool truecolor : {false, true}) {
      ScreenRenderer renderer({.truecolor = truecolor});
      const std::string out = renderer.render(memory.frame(0));
      const std::string wanted = truecolor ? c.truecolor : c.ansi;
      EXPECT_NE(out.find(wanted), std::string::npos)
          << int(c.attribute) << " truecolor " << truecolor;
      // One colour for the whole screen: the colours are set once.
      EXPECT_EQ(out.find(wanted), out.rfind(wanted)) << int(c.attribute);
    }
  }
}

TEST(ScreenRenderer, CursorFollowsPositionAndShape) {
  TextMemory memory;
  ScreenRenderer renderer;
  TerminalModel terminal(80, 25);
  terminal.play(renderer.render(memory.frame(0, 0x0800)));
  EXPECT_FALSE(terminal.cursor_visible());

  const std::string shown = renderer.render(memory.frame(0, 0x0607, 2, 0));
  terminal.play(shown);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_style(), 3);
  EXPECT_EQ(terminal.cursor_row(), 2);
  EXPECT_EQ(terminal.cursor_column(), 0);

  const std::string moved = renderer.render(memory.frame(0, 0x0607, 2, 5));
  terminal.play(moved);
  EXPECT_EQ(terminal.cursor_column(), 5);
  EXPECT_EQ(moved.find(" q"), std::string::npos);  // shape unchanged: not sent again
  EXPECT_LT(moved.size(), 8u);

  terminal.play(renderer.render(memory.frame(0, 0x0007, 2, 5)));  // full-height block
  EXPECT_EQ(terminal.cursor_style(), 1);
  terminal.play(renderer.render(memory.frame(0, 0x2607, 2, 5)));  // bit 5: hidden
  EXPECT_FALSE(terminal.cursor_visible());
}

TEST(ScreenRenderer, SynchronizedMarksWrapEachFrame) {
  TextMemory memory;
  ScreenRenderer renderer({.synchronized_update = true});
  const std::string out = renderer.render(memory.frame(0));
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
  EXPECT_EQ(renderer.render(memory.frame(0)), "");  // no empty marked frames
}

TEST(ScreenRenderer, InvalidateRepaintsEverything) {
  TextMemory memory = busy_memory();
  ScreenRenderer renderer;
  renderer.render(memory.frame(0));
  renderer.invalidate();
  TerminalModel terminal(90, 40);  // a fresh terminal that shows nothing of the picture
  terminal.play(renderer.render(memory.frame(0)));
  EXPECT_TRUE(terminal.shows(memory.frame(0)));
}

TEST(ScreenRenderer, CentredOnBlackThroughResizesWithTheHiddenCursorParkedTopLeft) {
  struct Size {
    int columns, rows;
    int top, left;  // where the picture must sit
  };
  // clang-format off
  const Size sizes[] = {
      {.columns = 80, .rows = 25, .top = 0, .left = 0},
      {.columns = 100, .rows = 30, .top = 2, .left = 10},
      {.columns = 81, .rows = 26, .top = 0, .left = 0},
      {.columns = 133, .rows = 52, .top = 13, .left = 26},
      {.columns = 80, .rows = 40, .top = 7, .left = 0},
  };
  // clang-format on
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::mt19937 random(2026);
    TextMemory memory = busy_memory();
    ScreenRenderer renderer(mode.options);
    int start_row = 12;
    for (const Size& size : sizes) {
      SCOPED_TRACE(::testing::Message() << size.columns << "x" << size.rows);
      renderer.set_terminal_size(size.columns, size.rows);
      EXPECT_EQ(renderer.top(), size.top);
      EXPECT_EQ(renderer.left(), size.left);
      TerminalModel terminal(size.columns, size.rows);  // a resized terminal: what it shows is lost
      for (int step = 0; step < 60; ++step) {
        if (step % 3 == 0)  // slide by whole rows, so the terminal's scroll is used
          start_row = std::clamp(start_row + static_cast<int>(random() % 5) - 2, 0,
                                 memory_rows - screen_rows);
        const int row = static_cast<int>(random() % memory_rows);
        memory.write(row, static_cast<int>(random() % screen_columns), "#",
                     static_cast<uint8_t>(random() % 128));
        const bool cursor_on = step % 4 == 1;
        const Frame frame = memory.frame(start_row, cursor_on ? 0x0607 : 0x0800, 24, 79);
        terminal.play(renderer.render(frame));
        ASSERT_TRUE(terminal.shows(frame, size.top, size.left)) << "step " << step;
        ASSERT_TRUE(terminal.black_around(size.top, size.left)) << "step " << step;
        if (cursor_on) {
          ASSERT_EQ(terminal.cursor_row(), size.top + 24);
          ASSERT_EQ(terminal.cursor_column(), size.left + 79);
        } else {
          // Parked: a terminal shrunk to any height keeps every row of the picture.
          ASSERT_EQ(terminal.cursor_row(), 0) << "step " << step;
          ASSERT_EQ(terminal.cursor_column(), 0) << "step " << step;
        }
      }
      EXPECT_GT(terminal.scrolls(), 0);  // the margins survived the terminal's own scroll
    }
  }
}

TEST(FinalScreen, RowsDownToTheLastThatHoldsSomething) {
  TextMemory memory;
  for (int row = 0; row < screen_rows; ++row)
    memory.write(row, 0, std::string(screen_columns, ' '), 0x00);
  memory.write(0, 0, "Quarn Application Generator v1.06", 0x0F);
  memory.write(1, 0, "Code by", 0x0A);
  memory.write(1, 7, " Quarn", 0x02);
  const std::string out = render_final_screen(memory.frame(0), false);
  EXPECT_EQ(out,
            "\x1b[97;40mQuarn Application Generator v1.06\x1b[0m\r\n"
            "\x1b[92;40mCode by\x1b[32;40m Quarn\x1b[0m\r\n");
  // A coloured background counts as something, even without a glyph.
  memory.write(4, 10, " ", 0x10);
  const std::string with_bar = render_final_screen(memory.frame(0), false);
  EXPECT_NE(with_bar.find("\r\n\x1b[0m\r\n\x1b[0m\r\n"), std::string::npos);  // rows 2 and 3 empty
  EXPECT_EQ(with_bar.substr(with_bar.size() - 7), " \x1b[0m\r\n");

  TextMemory empty;
  EXPECT_EQ(render_final_screen(empty.frame(0), false), "");
}

TEST(SizeNotice, SaysWhatToDoCentred) {
  const std::string notice = render_size_notice(60, 20);
  const std::string text = "Please make the terminal at least 80 x 25 (now 60x20)";
  const std::size_t at = notice.find(text);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(notice.substr(at - 7, 7), "\x1b[10;4H");      // row 20/2, column (60-53)/2+1
  EXPECT_EQ(notice.substr(notice.size() - 3), "\x1b[H");  // and the hidden cursor parked
  // Too narrow for one line: two lines, none wider than the terminal.
  const std::string narrow = render_size_notice(30, 10);
  EXPECT_NE(narrow.find("Please make the terminal"), std::string::npos);
  EXPECT_NE(narrow.find("at least 80 x 25 (now 30x10)"), std::string::npos);
}

TEST(CodePage437, Glyphs) {
  struct Glyph {
    uint8_t byte;
    char16_t glyph;
  };
  // clang-format off
  const Glyph glyphs[] = {
      {.byte = 0x00, .glyph = u' '},      {.byte = 0x20, .glyph = u' '},
      {.byte = 0xFF, .glyph = u' '},      {.byte = 0x01, .glyph = u'\u263A'},
      {.byte = 0x1B, .glyph = u'\u2190'}, {.byte = 0x7F, .glyph = u'\u2302'},
      {.byte = 0x82, .glyph = u'\u00E9'}, {.byte = 0xB0, .glyph = u'\u2591'},
      {.byte = 0xC4, .glyph = u'\u2500'}, {.byte = 0xDB, .glyph = u'\u2588'},
      {.byte = 0xE1, .glyph = u'\u00DF'}, {.byte = 0xFA, .glyph = u'\u00B7'},
      {.byte = 0xFE, .glyph = u'\u25A0'},
  };
  // clang-format on
  for (const Glyph& g : glyphs) EXPECT_EQ(screen_glyph(g.byte), g.glyph) << int(g.byte);
}

}  // namespace
}  // namespace pc::terminal
