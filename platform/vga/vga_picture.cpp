// The text-mode picture of the VGA, dot by dot: glyphs, the ninth dot column, blink and the
// hardware cursor.
#include "platform/vga/vga_picture.hpp"

#include <optional>
#include <utility>

#include "platform/vga/vga_font.hpp"
#include "platform/vga/vga_palette.hpp"

namespace pc {
namespace {

constexpr int cells_in_memory = 16 * 1024;  // the CRTC counts addresses within 32 KiB of Cells

// In its nine-dot mode the VGA draws the ninth dot of the line-drawing characters 0xC0-0xDF
// as a copy of the eighth, so that their lines join, and leaves it background for all others.
bool repeats_eighth_dot(uint8_t character) { return character >= 0xC0 && character <= 0xDF; }

// The scan lines the cursor covers in a 16-line cell, or none for a hidden shape. The program
// sets its shapes for the 8-line cell of the CGA (0x0607 is the underline); the VGA BIOS moves
// lines of the lower half of that cell down to the same distance from the foot of the 16-line
// cell (6-7 become 13-14), as the VGA's own underline cursor stands.
std::optional<std::pair<int, int>> cursor_scan_lines(uint16_t shape) {
  const int first = shape >> 8, last = shape & 0xFF;
  if ((first & 0x20) != 0 || first > last) return std::nullopt;  // bit 5 or an inverted range
  const auto to_vga_line = [](int line) {
    if (line >= 8) return line < vga_cell_height ? line : vga_cell_height - 1;
    return line < 4 ? line : line + (vga_cell_height - 8) - 1;
  };
  return std::pair{to_vga_line(first & 0x1F), to_vga_line(last & 0x1F)};
}

void draw_cell(const Frame& frame, int row, int column, BlinkPhase blink, VgaPicture& picture) {
  const int index = (row * screen_columns + column) * 2;
  const uint8_t character = frame.cells[index];
  const uint8_t attribute = frame.cells[index + 1];
  const uint8_t foreground = attribute & 0x0F;
  const uint8_t background = (attribute >> 4) & 0x07;  // bit 7 is blink, not a bright background
  const bool glyph_shown = (attribute & 0x80) == 0 || blink.characters_on;
  const VgaGlyph& glyph = vga_font[character];
  uint8_t* dot =
      picture.data() + row * vga_cell_height * vga_picture_width + column * vga_cell_width;
  for (int line = 0; line < vga_cell_height; ++line, dot += vga_picture_width) {
    const uint8_t bits = glyph_shown ? glyph[line] : 0;
    for (int x = 0; x < 8; ++x) dot[x] = (bits & (0x80 >> x)) ? foreground : background;
    dot[8] = (repeats_eighth_dot(character) && (bits & 0x01)) ? foreground : background;
  }
}

// The CRTC's cursor location is a Cell address in text memory (the BIOS puts row x 80 +
// column of page 0 there), so it shows only while that Cell is within the displayed rows.
// The cell of the picture it shows in, or -1 for none.
constexpr int no_cell = -1;
int cursor_cell(const Frame& frame) {
  if (!cursor_scan_lines(frame.cursor_shape)) return no_cell;
  const int location = frame.cursor_row * screen_columns + frame.cursor_column;
  const int shown = (location - frame.display_start + cells_in_memory) % cells_in_memory;
  return shown < screen_columns * screen_rows ? shown : no_cell;
}

void draw_cursor(const Frame& frame, VgaPicture& picture) {
  const auto lines = cursor_scan_lines(frame.cursor_shape);
  const int shown = cursor_cell(frame);
  if (!lines || shown == no_cell) return;
  const int row = shown / screen_columns, column = shown % screen_columns;
  const uint8_t foreground = frame.cells[shown * 2 + 1] & 0x0F;
  for (int line = lines->first; line <= lines->second; ++line) {
    uint8_t* dot = picture.data() + (row * vga_cell_height + line) * vga_picture_width +
                   column * vga_cell_width;
    for (int x = 0; x < vga_cell_width; ++x) dot[x] = foreground;
  }
}

}  // namespace

BlinkPhase blink_phase(uint64_t frame_number) {
  return {.cursor_on = (frame_number / 16) % 2 == 0, .characters_on = (frame_number / 32) % 2 == 0};
}

void draw_vga_picture(const Frame& frame, VgaPicture& picture, BlinkPhase blink) {
  for (int row = 0; row < screen_rows; ++row)
    for (int column = 0; column < screen_columns; ++column)
      draw_cell(frame, row, column, blink, picture);
  if (blink.cursor_on) draw_cursor(frame, picture);
}

VgaCells redraw_vga_picture(const Frame& shown, BlinkPhase shown_blink, const Frame& frame,
                            BlinkPhase blink, VgaPicture& picture) {
  VgaCells changed;
  const bool characters_flipped = shown_blink.characters_on != blink.characters_on;
  for (std::size_t cell = 0; cell < changed.size(); ++cell) {
    const uint8_t character = frame.cells[2 * cell], attribute = frame.cells[2 * cell + 1];
    changed[cell] = character != shown.cells[2 * cell] || attribute != shown.cells[2 * cell + 1] ||
                    (characters_flipped && (attribute & 0x80) != 0);
  }
  // The cursor's cell before and after, where it moved, changed its lines or blinked.
  const int cursor_before = shown_blink.cursor_on ? cursor_cell(shown) : no_cell;
  const int cursor_after = blink.cursor_on ? cursor_cell(frame) : no_cell;
  if (cursor_before != cursor_after ||
      cursor_scan_lines(shown.cursor_shape) != cursor_scan_lines(frame.cursor_shape)) {
    if (cursor_before != no_cell) changed[static_cast<std::size_t>(cursor_before)] = true;
    if (cursor_after != no_cell) changed[static_cast<std::size_t>(cursor_after)] = true;
  }
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      if (changed[static_cast<std::size_t>(row * screen_columns + column)])
        draw_cell(frame, row, column, blink, picture);
    }
  }
  if (cursor_after != no_cell && changed[static_cast<std::size_t>(cursor_after)])
    draw_cursor(frame, picture);
  return changed;
}

bool same_vga_picture(const Frame& a, const Frame& b) {
  if (a.cells != b.cells || a.cursor_visible() != b.cursor_visible()) return false;
  const BlinkPhase pa = blink_phase(a.number), pb = blink_phase(b.number);
  if (a.cursor_visible() && (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column ||
                             a.cursor_shape != b.cursor_shape || pa.cursor_on != pb.cursor_on))
    return false;
  if (pa.characters_on == pb.characters_on) return true;
  for (std::size_t i = 1; i < a.cells.size(); i += 2)
    if (a.cells[i] & 0x80) return false;  // a blinking character flipped
  return true;
}

void vga_picture_to_rgb(const VgaPicture& picture, std::span<uint8_t> rgb) {
  for (std::size_t i = 0; i < picture.size() && 3 * i + 2 < rgb.size(); ++i) {
    const uint32_t colour = vga_palette[picture[i] & 0x0F];
    rgb[3 * i] = static_cast<uint8_t>(colour >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(colour);
  }
}

}  // namespace pc
