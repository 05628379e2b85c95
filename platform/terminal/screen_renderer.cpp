// Frame output for the terminal: the per-frame diff against what the terminal shows, the
// scroll shortcut for display-start moves, cursor position and shape, the final screen left
// on the normal screen, and the notice for a terminal that is too small.
#include "platform/terminal/screen_renderer.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/cp437_unicode.hpp"

namespace pc::terminal {
namespace {

constexpr int cells = screen_columns * screen_rows;
// Unchanged cells between two changed ones are rewritten rather than skipped when the gap is
// this short: a cursor move costs about as much.
constexpr int max_rewritten_gap = 4;

void append_number(std::string& out, int n) {
  char buffer[12];
  const int length = std::snprintf(buffer, sizeof buffer, "%d", n);
  out.append(buffer, static_cast<std::size_t>(length));
}

void append_csi(std::string& out, std::string_view body) {
  out += "\x1b[";
  out += body;
}

bool blank_glyph(uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

uint16_t cell_at(const Frame& frame, int index) {
  return static_cast<uint16_t>(frame.cells[index * 2] | frame.cells[index * 2 + 1] << 8);
}

// Whether `shown` already holds the frame's row: on a little-endian machine the shown Cells
// lie in memory byte for byte as the frame's, so one comparison of the row does.
bool row_unchanged(const std::array<uint16_t, screen_columns * screen_rows>& shown,
                   const Frame& frame, int row) {
  const int base = row * screen_columns;
  if constexpr (std::endian::native == std::endian::little) {
    return std::memcmp(&shown[base], &frame.cells[base * 2], screen_columns * 2) == 0;
  }
  for (int column = 0; column < screen_columns; ++column)
    if (shown[base + column] != cell_at(frame, base + column)) return false;
  return true;
}

// One colour of an SGR sequence: 38/48;2;r;g;b in truecolor, else 30-37/90-97 or 40-47.
void append_colour(std::string& out, int colour, bool background, bool truecolor) {
  if (truecolor) {
    const uint32_t rgb = vga_palette[colour];
    out += background ? "48;2;" : "38;2;";
    append_number(out, static_cast<int>(rgb >> 16));
    out += ';';
    append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    append_number(out, static_cast<int>(rgb & 0xFF));
    return;
  }
  const int ansi = ansi_colour_of_pc[colour & 7];
  const int base = background ? 40 : (colour & 8) ? 90 : 30;
  append_number(out, base + ansi);
}

// CSI n SP q shape for a PC cursor shape: a cursor of five or more scan lines is a block,
// anything thinner an underline; both blink, as the PC's does. 0 means no cursor.
int cursor_style(const Frame& frame) {
  if (!frame.cursor_visible()) return 0;
  const int first = frame.cursor_shape >> 8 & 0x1F, last = frame.cursor_shape & 0x1F;
  return last - first + 1 >= 5 ? 1 : 3;
}

}  // namespace

void append_attribute(std::string& out, uint8_t attribute, bool truecolor) {
  out += "\x1b[";
  append_colour(out, attribute & 0x0F, false, truecolor);
  out += ';';
  append_colour(out, attribute >> 4 & 0x07, true, truecolor);
  out += 'm';
}

ScreenRenderer::ScreenRenderer(RenderOptions options) : options_(options) {}

void ScreenRenderer::invalidate() { screen_known_ = false; }

void ScreenRenderer::set_terminal_size(int columns, int rows) {
  if (columns == terminal_columns_ && rows == terminal_rows_) return;
  terminal_columns_ = columns;
  terminal_rows_ = rows;
  left_ = columns > screen_columns ? (columns - screen_columns) / 2 : 0;
  top_ = rows > screen_rows ? (rows - screen_rows) / 2 : 0;
  invalidate();
}

// The black around the picture on one terminal row: the whole row above or below it, the
// margins left and right beside it. Spaces, since not every terminal erases in the current
// background colour.
void ScreenRenderer::paint_surround(std::string& out, int terminal_row) {
  const bool beside = terminal_row >= top_ && terminal_row < top_ + screen_rows;
  const int right_start = beside ? left_ + screen_columns : 0;
  const int right_width = terminal_columns_ - right_start;
  if (!beside && right_width <= 0) return;
  if (beside && left_ == 0 && right_width <= 0) return;
  set_colours(out, -1, 0);
  if (beside && left_ > 0) {
    move_to(out, terminal_row, 0);
    out.append(static_cast<std::size_t>(left_), ' ');
    cursor_column_ = left_;
  }
  if (right_width > 0) {
    move_to(out, terminal_row, right_start);
    out.append(static_cast<std::size_t>(right_width), ' ');
    cursor_row_ = cursor_column_ = -1;  // at the last column: where it is depends on the terminal
  }
}

void ScreenRenderer::move_to(std::string& out, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
    append_csi(out, "");
    if (column - cursor_column_ > 1) append_number(out, column - cursor_column_);
    out += 'C';
  } else if (column == 0 && cursor_row_ >= 0 && row == cursor_row_ + 1 && cursor_column_ >= 0) {
    out += "\r\n";  // never from the scroll region's last row, so LF never scrolls here
  } else {
    append_csi(out, "");
    if (row != 0 || column != 0) append_number(out, row + 1);
    if (column != 0) {
      out += ';';
      append_number(out, column + 1);
    }
    out += 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void ScreenRenderer::set_colours(std::string& out, int foreground, int background) {
  // foreground -1: any will do (a blank cell shows only its background).
  const bool set_fg = foreground >= 0 && foreground != pen_.foreground;
  const bool set_bg = background != pen_.background;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) append_colour(out, foreground, false, options_.truecolor);
  if (set_fg && set_bg) out += ';';
  if (set_bg) append_colour(out, background, true, options_.truecolor);
  out += 'm';
  if (set_fg) pen_.foreground = foreground;
  pen_.background = background;
}

void ScreenRenderer::put_cell(std::string& out, int row, int column, uint8_t character,
                              uint8_t attribute) {
  move_to(out, top_ + row, left_ + column);
  const int background = attribute >> 4 & 0x07;  // bit 7 is blink, which is not drawn
  set_colours(out, blank_glyph(character) ? -1 : attribute & 0x0F, background);
  put_glyph(out, character);
  shown_[row * screen_columns + column] = static_cast<uint16_t>(character | attribute << 8);
  // Past the last column the cursor's place depends on the terminal's width: forget it.
  cursor_column_ = column + 1 < screen_columns ? left_ + column + 1 : -1;
  if (cursor_column_ < 0) cursor_row_ = -1;
}

void ScreenRenderer::put_glyph(std::string& out, uint8_t character) {
  if (options_.charset != nullptr)
    options_.charset->append_glyph(out, character, in_line_drawing_);
  else
    pc::append_utf8(out, screen_glyph(character));
}

bool ScreenRenderer::try_scroll(std::string& out, const Frame& frame) {
  const int delta = static_cast<int>(frame.display_start) - static_cast<int>(shown_display_start_);
  if (delta == 0 || delta % screen_columns != 0) return false;
  const int shift = delta / screen_columns;  // > 0: the picture moves up
  if (shift >= screen_rows || -shift >= screen_rows) return false;

  // Cells to repaint without scrolling, and with it (the rows scrolled in count in full).
  int plain = 0, scrolled = 0;
  for (int row = 0; row < screen_rows; ++row) {
    const int from = row + shift;  // the shown row that would land on `row`
    for (int column = 0; column < screen_columns; ++column) {
      const uint16_t wanted = cell_at(frame, row * screen_columns + column);
      if (!row_known_[row] || shown_[row * screen_columns + column] != wanted) ++plain;
      if (from < 0 || from >= screen_rows || !row_known_[from] ||
          shown_[from * screen_columns + column] != wanted)
        ++scrolled;
    }
  }
  // Scrolling pays only when it saves more than a row's worth of repainting.
  if (scrolled + screen_columns >= plain) return false;

  if (!region_set_) {
    // The picture's rows only: rows above and below it (a taller terminal) stay in place.
    append_csi(out, "");
    append_number(out, top_ + 1);
    out += ';';
    append_number(out, top_ + screen_rows);
    out += 'r';
    region_set_ = true;
    cursor_row_ = cursor_column_ = 0;  // DECSTBM homes the cursor
  }
  append_csi(out, "");
  const int count = shift > 0 ? shift : -shift;
  if (count > 1) append_number(out, count);
  out += shift > 0 ? 'S' : 'T';
  // The rows scrolled in span the terminal's width: their margins are black again.
  for (int k = 0; k < count; ++k) paint_surround(out, top_ + (shift > 0 ? screen_rows - 1 - k : k));

  std::array<uint16_t, cells> moved{};
  std::array<bool, screen_rows> known{};
  for (int row = 0; row < screen_rows; ++row) {
    const int from = row + shift;
    if (from < 0 || from >= screen_rows) continue;  // scrolled in: its colours are the terminal's
    known[row] = row_known_[from];
    for (int column = 0; column < screen_columns; ++column)
      moved[row * screen_columns + column] = shown_[from * screen_columns + column];
  }
  shown_ = moved;
  row_known_ = known;
  return true;
}

std::string ScreenRenderer::render(const Frame& frame) {
  std::string out;
  const int style = cursor_style(frame);
  if (!screen_known_) {
    // Autowrap off, so that the last column never wraps or scrolls; then a clean screen in
    // the terminal's own colours around the picture.
    append_csi(out, "0m");
    append_csi(out, "?7l");
    append_csi(out, "H");
    append_csi(out, "2J");
    if (options_.charset != nullptr && !options_.charset->utf8()) out += "\x1b(B";  // G0 ASCII
    in_line_drawing_ = false;
    pen_ = {};
    region_set_ = false;
    cursor_row_ = cursor_column_ = 0;
    row_known_.fill(false);
    cursor_on_ = -1;
    cursor_style_ = -1;
    screen_known_ = true;
    for (int row = 0; row < terminal_rows_; ++row) paint_surround(out, row);
  } else {
    try_scroll(out, frame);
  }
  shown_display_start_ = frame.display_start;

  std::string cells_out;
  for (int row = 0; row < screen_rows; ++row) {
    if (row_known_[row] && row_unchanged(shown_, frame, row)) continue;
    const int base = row * screen_columns;
    int last_changed = -max_rewritten_gap - 2;
    for (int column = 0; column < screen_columns; ++column) {
      const uint16_t wanted = cell_at(frame, base + column);
      if (row_known_[row] && shown_[base + column] == wanted) continue;
      // Rewrite a short run of unchanged cells rather than jump over it.
      if (column - last_changed <= max_rewritten_gap + 1 && cursor_row_ == row) {
        for (int gap = last_changed + 1; gap < column; ++gap) {
          const uint16_t same = shown_[base + gap];
          put_cell(cells_out, row, gap, same & 0xFF, same >> 8);
        }
      }
      put_cell(cells_out, row, column, wanted & 0xFF, wanted >> 8);
      last_changed = column;
    }
    row_known_[row] = true;
  }
  TerminalCharset::end_glyphs(cells_out, in_line_drawing_);  // text after a frame is ASCII

  if (!cells_out.empty() && cursor_on_ == 1 && !options_.synchronized_update) {
    append_csi(out, "?25l");  // no cursor flitting across the screen while cells are drawn
    cursor_on_ = 0;
  }
  out += cells_out;
  if (style == 0) {
    if (cursor_on_ != 0) append_csi(out, "?25l");
    cursor_on_ = 0;
    move_to(out, 0, 0);  // out of the way: a terminal shrunk below it would scroll the picture
  } else {
    move_to(out, top_ + frame.cursor_row, left_ + frame.cursor_column);
    if (cursor_style_ != style) {
      append_csi(out, "");
      append_number(out, style);
      out += " q";
      cursor_style_ = style;
    }
    if (cursor_on_ != 1) append_csi(out, "?25h");
    cursor_on_ = 1;
  }

  if (out.empty() || !options_.synchronized_update) return out;
  return "\x1b[?2026h" + out + "\x1b[?2026l";
}

std::string render_final_screen(const Frame& frame, bool truecolor,
                                const TerminalCharset* charset) {
  // A cell holds something when it shows a glyph or a background other than black.
  auto holds = [&](int row, int column) {
    const int i = (row * screen_columns + column) * 2;
    return !blank_glyph(frame.cells[i]) || (frame.cells[i + 1] & 0x70) != 0;
  };
  int last_row = -1;
  for (int row = 0; row < screen_rows; ++row)
    for (int column = 0; column < screen_columns; ++column)
      if (holds(row, column)) last_row = row;

  std::string out;
  bool in_line_drawing = false;
  for (int row = 0; row <= last_row; ++row) {
    int end = screen_columns;
    while (end > 0 && !holds(row, end - 1)) --end;
    int attribute = -1;
    for (int column = 0; column < end; ++column) {
      const int i = (row * screen_columns + column) * 2;
      const uint8_t a = frame.cells[i + 1] & 0x7F;
      if (a != attribute) {
        append_attribute(out, a, truecolor);
        attribute = a;
      }
      if (charset != nullptr)
        charset->append_glyph(out, frame.cells[i], in_line_drawing);
      else
        pc::append_utf8(out, screen_glyph(frame.cells[i]));
    }
    TerminalCharset::end_glyphs(out, in_line_drawing);
    out += "\x1b[0m\r\n";
  }
  return out;
}

std::string sixteen_colour_notice() {
  std::string out =
      "shown in the terminal's own 16 colours; the picture's are, as its colours 0-15:";
  for (int ansi = 0; ansi < 16; ++ansi) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %06X",
                  static_cast<unsigned>(vga_palette[ansi_colour_of_pc[ansi & 7] | (ansi & 8)]));
    out += hex;
  }
  return out;
}

std::string render_size_notice(int columns, int rows) {
  char size[48];
  std::snprintf(size, sizeof size, "(now %dx%d)", columns, rows);
  const std::string whole = std::string("Please make the terminal at least 80 x 25 ") + size;
  // Too narrow for one line: two shorter ones.
  const bool split = static_cast<int>(whole.size()) > columns;
  const std::string lines[2] = {split ? "Please make the terminal" : whole,
                                split ? std::string("at least 80 x 25 ") + size : ""};
  const int count = split ? 2 : 1;
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  const int top = (rows - count) / 2;
  for (int i = 0; i < count; ++i) {
    const int width = static_cast<int>(lines[i].size());
    const int left = width < columns ? (columns - width) / 2 : 0;
    out += "\x1b[";
    append_number(out, (top + i < 0 ? 0 : top + i) + 1);
    out += ';';
    append_number(out, left + 1);
    out += 'H';
    out += lines[i].substr(0, static_cast<std::size_t>(columns > 0 ? columns : 0));
  }
  return out + "\x1b[H";  // the hidden cursor parked at the top left, as after each frame
}

}  // namespace pc::terminal
