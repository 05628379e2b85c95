// The VGA picture against the font file itself: glyph dots, the ninth dot column, colours
// from the attribute, blink, the display start as latched, and the hardware cursor; a picture
// redrawn from the one before is the picture drawn whole.
#include "platform/vga/vga_picture.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/display.hpp"
#include "platform/vga/vga_font.hpp"

namespace {

// The 256 glyphs as the font file holds them, read here independently of the build's copy.
std::vector<uint8_t> font_file_glyphs() {
  // gzopen also reads a file that is not compressed, so the font may be stored either way.
  gzFile in = gzopen(QUARN_VGA_FONT_FILE, "rb");
  if (!in) return {};
  // Four bytes stand before the glyphs, then come 256 glyphs of 16 bytes, one byte for each scan
  // line.
  std::vector<uint8_t> bytes(4 + 256 * 16);
  const int got = gzread(in, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(in);
  // A short file gives an empty vector, like one that cannot be opened; the caller's size check
  // then fails and names the path.
  if (got != static_cast<int>(bytes.size())) return {};
  return {bytes.begin() + 4, bytes.end()};
}

// The value is a colour index from 0 to 15, not RGB.
uint8_t dot(const pc::VgaPicture& picture, int x, int y) {
  return picture[y * pc::vga_picture_width + x];
}

pc::Frame blank_frame() {
  pc::Frame frame;
  for (std::size_t i = 0; i < frame.cells.size(); i += 2) frame.cells[i + 1] = 0x07;
  frame.cursor_shape = 0x0800;  // hidden
  return frame;
}

// A cell is two bytes, the character and then its attribute: row 7, column 33 starts at byte (7 *
// 80 + 33) * 2 = 1186.
void put(pc::Frame& frame, int row, int column, uint8_t character, uint8_t attribute) {
  frame.cells[(row * pc::screen_columns + column) * 2] = character;
  frame.cells[(row * pc::screen_columns + column) * 2 + 1] = attribute;
}

// The default blink shows both the cursor and the characters, so only the hidden-phase cases have
// to set it.
struct CellCase {
  const char* what;
  uint8_t character;
  uint8_t attribute;
  bool ninth_dot_repeats;  // the ninth column copies the eighth (line-drawing characters)
  pc::BlinkPhase blink = {};
  bool glyph_shown = true;
};

TEST(VgaPicture, CellsAreTheFontsGlyphsInTheAttributesColours) {
  const std::vector<uint8_t> glyphs = font_file_glyphs();
  // This must stop the test, because the loops below index the glyphs without checking.
  ASSERT_EQ(glyphs.size(), 256u * 16) << QUARN_VGA_FONT_FILE;
  // clang-format off
  const CellCase cases[] = {
      {.what = "a letter", .character = 'A', .attribute = 0x07, .ninth_dot_repeats = false},
      {.what = "a CP437 letter", .character = 0x84, .attribute = 0x1E, .ninth_dot_repeats = false},
      {.what = "a stipple", .character = 0xB0, .attribute = 0x78, .ninth_dot_repeats = false},
      {.what = "a line character", .character = 0xC4, .attribute = 0x0F, .ninth_dot_repeats = true},
      {.what = "the full block", .character = 0xDB, .attribute = 0x4E, .ninth_dot_repeats = true},
      {.what = "the last line character", .character = 0xDF, .attribute = 0x06, .ninth_dot_repeats = true},
      {.what = "past the line characters", .character = 0xE0, .attribute = 0x0C, .ninth_dot_repeats = false},
      {.what = "blink bit, shown phase", .character = 'Q', .attribute = 0xF1, .ninth_dot_repeats = false},
      {.what = "blink bit, hidden phase", .character = 'Q', .attribute = 0xF1, .ninth_dot_repeats = false,
       .blink = {.cursor_on = true, .characters_on = false}, .glyph_shown = false},
      {.what = "no blink bit, hidden phase", .character = 'Q', .attribute = 0x71, .ninth_dot_repeats = false,
       .blink = {.cursor_on = true, .characters_on = false}},
  };
  // clang-format on
  auto picture = std::make_unique<pc::VgaPicture>();
  // All cases use the same cell and picture; each draws the whole picture, so nothing of the case
  // before may remain.
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Frame frame = blank_frame();
    const int row = 7, column = 33;
    put(frame, row, column, c.character, c.attribute);
    pc::draw_vga_picture(frame, *picture, c.blink);
    // Bit 7 is the blink bit and not part of the background: 0xF1 is foreground 1 on background 7.
    const uint8_t foreground = c.attribute & 0x0F, background = (c.attribute >> 4) & 0x07;
    for (int line = 0; line < 16; ++line) {
      // In the hidden phase a blinking character has no lit dots, so the whole cell must show its
      // background.
      const uint8_t bits = c.glyph_shown ? glyphs[c.character * 16 + line] : 0;
      for (int x = 0; x < 9; ++x) {
        // Bit 7 is the leftmost dot. The ninth has no bit in the font: it repeats bit 0 for the
        // line-drawing characters and is background for the others.
        const bool lit = x < 8 ? (bits & (0x80 >> x)) != 0 : c.ninth_dot_repeats && (bits & 1);
        ASSERT_EQ(dot(*picture, column * 9 + x, row * 16 + line), lit ? foreground : background)
            << "dot " << x << " of line " << line;
      }
    }
    // The neighbours stay blank: the cell draws only its own 9 x 16 dots.
    EXPECT_EQ(dot(*picture, column * 9 - 1, row * 16), 0);
    // The cell covers x 297 to 305 and y 112 to 127, so these two checks look at x 296 and 306,
    // just outside it.
    EXPECT_EQ(dot(*picture, column * 9 + 9, row * 16 + 15), 0);
  }
}

TEST(VgaPicture, TheStippleLeavesItsNinthColumnBlankAndTheLineJoinsItsNeighbour) {
  pc::Frame frame = blank_frame();
  put(frame, 0, 0, 0xB0, 0x07);
  put(frame, 0, 1, 0xC4, 0x07);
  put(frame, 0, 2, 0xC4, 0x07);
  auto picture = std::make_unique<pc::VgaPicture>();
  pc::draw_vga_picture(frame, *picture);
  int stipple_ninth = 0, line_dots = 0;
  for (int y = 0; y < 16; ++y) {
    stipple_ninth += dot(*picture, 8, y) != 0;
    // x 9 to 26 spans the two line cells, including the ninth column of each.
    for (int x = 9; x < 27; ++x) line_dots += dot(*picture, x, y) != 0;
  }
  EXPECT_EQ(stipple_ninth, 0);
  // Two horizontal lines side by side make one unbroken line 18 dots long on each lit scan line.
  EXPECT_EQ(line_dots % 18, 0);
  // Without this an empty picture would pass, as 0 is a multiple of 18 too.
  EXPECT_GT(line_dots, 0);
}

TEST(VgaPicture, ShowsTheRowsFromTheDisplayStartAsLatchedAtTheRetrace) {
  pc::Display display;
  display.set_cursor_shape(0x0800);
  uint8_t* memory = display.text_memory();
  // A row is 160 bytes of text memory, so each row starts with its own letter: 'A' in row 0 and
  // 'G' in row 6.
  for (int row = 0; row < 50; ++row) memory[row * 160] = static_cast<uint8_t>('A' + row % 26);
  // Mid-slide: the start address moved to row 6; the frame shows it only once latched.
  display.write_crtc_index(0x0C);
  // CRTC registers 0x0C and 0x0D hold the high and low byte of the start address, counted in
  // cells: 0x01E0 is 480, or 6 * 80.
  display.write_crtc_data(0x01);
  display.write_crtc_index(0x0D);
  display.write_crtc_data(0xE0);  // 480 = row 6
  auto before = std::make_unique<pc::VgaPicture>();
  auto after = std::make_unique<pc::VgaPicture>();
  // This has to be drawn before the latch, to show that writing the registers alone does not move
  // the picture.
  pc::draw_vga_picture(display.frame(0, 0), *before);
  display.latch_display_start();
  pc::draw_vga_picture(display.frame(0, 1), *after);

  const auto first_glyph_line = [&](const pc::VgaPicture& picture, int row) {
    std::array<uint8_t, 16 * 8> dots{};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) dots[y * 8 + x] = dot(picture, x, row * 16 + y);
    return dots;
  };
  // Holds both expected letters, so its row 0 serves for the picture before the latch and its row
  // 1 for the one after.
  pc::Frame letters = blank_frame();
  put(letters, 0, 0, 'A', 0x07);
  put(letters, 1, 0, 'G', 0x07);
  auto expected = std::make_unique<pc::VgaPicture>();
  pc::draw_vga_picture(letters, *expected);
  EXPECT_EQ(first_glyph_line(*before, 0), first_glyph_line(*expected, 0));  // still row 0: 'A'
  EXPECT_EQ(first_glyph_line(*after, 0), first_glyph_line(*expected, 1));   // row 6: 'G'
}

struct CursorCase {
  const char* what;
  uint16_t shape;
  uint16_t display_start = 0;
  pc::BlinkPhase blink = {};
  int first_line = -1, last_line = -1;  // the cursor's scan lines, -1 for none
};

// The first shapes count lines of an 8-line cell and are fitted to 16 lines: 0x0607 moves from 6-7
// to 13-14, while 0x0001 stays at the top. 0x0C0F already uses 16-line numbers and is kept.
TEST(VgaPicture, TheCursorIsTheShapesScanLinesInTheCellsForeground) {
  // clang-format off
  const CursorCase cases[] = {
      {.what = "underline", .shape = 0x0607, .first_line = 13, .last_line = 14},
      {.what = "full block", .shape = 0x0007, .first_line = 0, .last_line = 14},
      {.what = "top lines", .shape = 0x0001, .first_line = 0, .last_line = 1},
      {.what = "16-line shape", .shape = 0x0C0F, .first_line = 12, .last_line = 15},
      {.what = "hidden (first after last)", .shape = 0x0800},
      {.what = "hidden (bit 5)", .shape = 0x2607},
      {.what = "blink off phase", .shape = 0x0607, .blink = {.cursor_on = false, .characters_on = true}},
      {.what = "its Cell scrolled off the screen", .shape = 0x0607, .display_start = 2000},
  };
  // clang-format on
  auto picture = std::make_unique<pc::VgaPicture>();
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Frame frame = blank_frame();
    // The cursor's cell is 2 * 80 + 5 = 165, so a display start of 2000 leaves it before the first
    // cell shown.
    frame.display_start = c.display_start;
    frame.cursor_shape = c.shape;
    frame.cursor_row = 2;
    frame.cursor_column = 5;
    // A space has no lit dots of its own, so any dot in colour 0x0A comes from the cursor.
    put(frame, 2, 5, ' ', 0x0A);
    pc::draw_vga_picture(frame, *picture, c.blink);
    for (int line = 0; line < 16; ++line)
      for (int x = 0; x < 9; ++x) {
        const bool lit = line >= c.first_line && line <= c.last_line;
        ASSERT_EQ(dot(*picture, 5 * 9 + x, 2 * 16 + line), lit ? 0x0A : 0x00) << "line " << line;
      }
  }
}

// The cursor changes every 16 frames and the characters every 32; the frames checked lie on both
// sides of each change.
TEST(VgaPicture, BlinkPhasesFollowTheFrameCounter) {
  EXPECT_TRUE(pc::blink_phase(0).cursor_on);
  EXPECT_TRUE(pc::blink_phase(15).cursor_on);
  EXPECT_FALSE(pc::blink_phase(16).cursor_on);
  EXPECT_FALSE(pc::blink_phase(31).cursor_on);
  EXPECT_TRUE(pc::blink_phase(32).cursor_on);
  EXPECT_TRUE(pc::blink_phase(31).characters_on);
  EXPECT_FALSE(pc::blink_phase(32).characters_on);
  EXPECT_FALSE(pc::blink_phase(63).characters_on);
  EXPECT_TRUE(pc::blink_phase(64).characters_on);
}

// cells_drawn is an exact count, so a redraw that gives the right picture but draws more than it
// needs to fails as well.
struct RedrawCase {
  const char* what;
  void (*change)(pc::Frame& frame);
  pc::BlinkPhase blink_after = {};
  std::size_t cells_drawn;
};

TEST(VgaPicture, ARedrawDrawsOnlyTheCellsThatCanDifferAndGivesThePictureDrawnWhole) {
  // A screen of text with blinking characters and the underline cursor at row 5, column 10.
  pc::Frame before = blank_frame();
  for (int column = 0; column < 80; ++column)
    put(before, 3, column, static_cast<uint8_t>('A' + column % 26), 0x1E);
  // These four are the only cells with the blink bit, hence the count of 4 when the characters'
  // phase changes.
  for (int column = 0; column < 4; ++column) put(before, 7, column, 'B', 0x8C);  // blink bit
  before.cursor_shape = 0x0607;
  before.cursor_row = 5;
  before.cursor_column = 10;
  put(before, 5, 10, ' ', 0x0A);
  // clang-format off
  const RedrawCase cases[] = {
      {.what = "nothing changes", .change = [](pc::Frame&) {}, .cells_drawn = 0},
      {.what = "a character", .change = [](pc::Frame& f) { put(f, 3, 40, 'x', 0x1E); }, .cells_drawn = 1},
      {.what = "an attribute", .change = [](pc::Frame& f) { put(f, 3, 40, 'A' + 40 % 26, 0x4F); }, .cells_drawn = 1},
      {.what = "the characters' blink phase", .change = [](pc::Frame&) {},
       .blink_after = {.cursor_on = true, .characters_on = false}, .cells_drawn = 4},
      {.what = "the cursor's blink phase", .change = [](pc::Frame&) {},
       .blink_after = {.cursor_on = false, .characters_on = true}, .cells_drawn = 1},
      {.what = "the cursor moves", .change = [](pc::Frame& f) { f.cursor_column = 11; }, .cells_drawn = 2},
      {.what = "the cursor's shape", .change = [](pc::Frame& f) { f.cursor_shape = 0x0007; }, .cells_drawn = 1},
      {.what = "the cursor hidden", .change = [](pc::Frame& f) { f.cursor_shape = 0x2607; }, .cells_drawn = 1},
      {.what = "the colour under the cursor", .change = [](pc::Frame& f) { put(f, 5, 10, ' ', 0x0C); },
       .cells_drawn = 1},
      {.what = "the cursor's cell scrolled a row up (the rows moved with it)",
       .change = [](pc::Frame& f) {
         // The start moves by one row of 80 cells and the contents by the same row, 160 bytes.
         // Text from row 3 now shows in row 2, so both rows change (80 + 80); the blinking cells
         // change in rows 6 and 7 (4 + 4), and the cursor leaves one cell for another, 170 in all.
         f.display_start = 80;
         std::copy(f.cells.begin() + 160, f.cells.end(), f.cells.begin());
       },
       .cells_drawn = 80 + 80 + 4 + 4 + 1 + 1},  // rows 2, 3, 6, 7 and the cursor's two cells
  };
  // clang-format on
  for (const RedrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto picture = std::make_unique<pc::VgaPicture>();
    // The redraw builds on the picture it is given, so that must already show `before`, in the
    // same blink phase passed as {} below.
    pc::draw_vga_picture(before, *picture);
    pc::Frame after = before;
    c.change(after);
    const pc::VgaCells drawn = pc::redraw_vga_picture(before, {}, after, c.blink_after, *picture);
    auto whole = std::make_unique<pc::VgaPicture>();
    pc::draw_vga_picture(after, *whole, c.blink_after);
    // Comparing every dot finds a cell that should have been redrawn but was left stale; the count
    // below finds cells drawn without need.
    EXPECT_TRUE(*picture == *whole) << "the redrawn picture differs from the one drawn whole";
    EXPECT_EQ(drawn.count(), c.cells_drawn);
  }
}

TEST(VgaPicture, RgbUsesTheDefaultPalette) {
  pc::Frame frame = blank_frame();
  // The full block lights all nine dots of its cell, so the first dot is sure to have the
  // foreground colour.
  put(frame, 0, 0, 0xDB, 0x06);
  put(frame, 0, 1, 0xDB, 0x09);
  auto picture = std::make_unique<pc::VgaPicture>();
  pc::draw_vga_picture(frame, *picture);
  std::vector<uint8_t> rgb(picture->size() * 3);
  pc::vga_picture_to_rgb(*picture, rgb);
  EXPECT_EQ((std::array{rgb[0], rgb[1], rgb[2]}), (std::array<uint8_t, 3>{0xAA, 0x55, 0x00}));
  // Dot 9 is the first of the second cell, and at three bytes a dot it starts at byte 27.
  EXPECT_EQ((std::array{rgb[27], rgb[28], rgb[29]}), (std::array<uint8_t, 3>{0x55, 0x55, 0xFF}));
  const std::size_t off = 3 * (16 * 720);  // first dot of row 1: black
  EXPECT_EQ((std::array{rgb[off], rgb[off + 1], rgb[off + 2]}), (std::array<uint8_t, 3>{0, 0, 0}));
}

}  // namespace
