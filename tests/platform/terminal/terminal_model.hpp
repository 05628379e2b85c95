// A small model of a terminal for the renderer's tests: it plays the escape sequences the
// front end sends (cursor moves, SGR colours, scroll region and scrolls, erase, modes) onto a
// grid, so a test can check that what the terminal would show is exactly the frame. Lines
// scrolled in get the terminal's default colours, as on a terminal without BCE, and any
// sequence it does not know fails the test. It reads UTF-8, or as a terminal in an 8-bit set
// reads it, Latin-1 bytes with the VT100 line-drawing set (ESC ( 0 and ESC ( B).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"
#include "platform/terminal/cp437_unicode.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "platform/utf8.hpp"

namespace pc::terminal {

// play() walks the bytes and gives each escape to sequence(), which returns the index just after
// it; every other printable character goes through put() onto the grid at the cursor, in the
// current colours. Cursor, colours, margins and modes persist between calls of play(), but each
// escape sequence must lie whole within one call. Problems are reported with ADD_FAILURE, which
// does not stop the run, so later bytes are still played.
class TerminalModel {
 public:
  struct Cell {
    char32_t glyph = U'?';                 // never drawn yet
    // -2 is neither a PC colour nor the terminal default, so a cell the front end never touched
    // cannot pass shows() or black_around().
    int foreground = -2, background = -2;  // PC colour index; -1 terminal default
  };

  // The scroll region starts as the whole screen: top_ is 0 and bottom_ the last row.
  TerminalModel(int columns, int rows) : columns_(columns), rows_(rows), grid_(columns * rows) {
    bottom_ = rows - 1;
  }

  // Bytes are Latin-1 characters, not UTF-8, and shows() expects `glyph` of each character.
  void read_eight_bit(std::function<char32_t(uint8_t)> glyph) {
    eight_bit_ = true;
    expected_glyph_ = std::move(glyph);
  }
  // What the VT100 line-drawing set shows for a byte 0x5F-0x7E.
  static char32_t line_drawing_glyph(uint8_t byte) {
    // The index is the byte less 0x5F: 'q' is 0x71, so entry 18, the horizontal line U+2500.
    static constexpr char32_t glyphs[32] = {
        U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
        U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
        U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
        U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7'};
    // Bytes outside the range stand for themselves, so digits and capital letters still print
    // while the set is on.
    return byte >= 0x5F && byte <= 0x7E ? glyphs[byte - 0x5F] : byte;
  }
  bool in_line_drawing() const { return line_drawing_; }

  void play(std::string_view bytes) {
    // The loop has no step of its own: each branch must move i forward, or play() would never end.
    for (std::size_t i = 0; i < bytes.size();) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = sequence(bytes, i);
      } else if (b == '\r') {
        column_ = 0;
        ++i;
      } else if (b == '\n') {
        line_feed();
        ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "unexpected control byte " << int(b);
        ++i;
      } else if (eight_bit_) {
        put(line_drawing_ ? line_drawing_glyph(b) : b);
        ++i;
      } else {
        // next_code_point() moves i itself and stops at a byte that broke a sequence, so after a
        // bad C3 in "C3 (" the bracket is still drawn as a character of its own.
        const std::optional<char32_t> c = next_code_point(bytes, i);
        if (!c) ADD_FAILURE() << "invalid UTF-8 at byte " << i;
        put(c.value_or(U'\uFFFD'));
      }
    }
  }

  const Cell& at(int row, int column) const { return grid_[row * columns_ + column]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }
  // Begins less ends of synchronized updates (mode 2026), so 0 means that they balance.
  int sync_depth() const { return sync_; }
  // Counts S and T sequences, not rows: a scroll by three adds one, and a line feed at the bottom
  // margin adds none.
  int scrolls() const { return scrolls_; }

  // Whether the screen shows `frame` with its top left cell at (top, left): glyphs,
  // background colours, and foreground colours of every cell that draws a glyph.
  ::testing::AssertionResult shows(const Frame& frame, int top = 0, int left = 0) const {
    // The whole picture has to fit in the grid at (top, left), since at() does not check its
    // indexes.
    for (int row = 0; row < screen_rows; ++row) {
      for (int column = 0; column < screen_columns; ++column) {
        const uint8_t ch = frame.cells[(row * screen_columns + column) * 2];
        const uint8_t attribute = frame.cells[(row * screen_columns + column) * 2 + 1];
        const Cell& cell = at(top + row, left + column);
        const char32_t glyph = expected_glyph_ ? expected_glyph_(ch) : screen_glyph(ch);
        // A space draws no dots, so its foreground cannot be seen and the renderer may leave any
        // colour there.
        const bool blank = glyph == U' ';
        // The background is bits 4 to 6 only: attribute 0x9E asks for background 1 and foreground
        // 14, and bit 7 is not compared.
        if (cell.glyph != glyph || cell.background != (attribute >> 4 & 7) ||
            (!blank && cell.foreground != (attribute & 0x0F))) {
          return ::testing::AssertionFailure()
                 << "cell " << row << "," << column << ": glyph U+" << std::hex
                 << static_cast<uint32_t>(cell.glyph) << " fg " << cell.foreground << " bg "
                 << cell.background << ", frame has char " << int(ch) << " attribute "
                 << int(attribute);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Whether every cell outside the picture at (top, left) is a blank on black.
  ::testing::AssertionResult black_around(int top, int left) const {
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) {
        if (row >= top && row < top + screen_rows && column >= left &&
            column < left + screen_columns)
          continue;
        const Cell& cell = at(row, column);
        // Background 0 is required, not the default -1, so a margin that was merely erased fails:
        // it must be painted black.
        if (cell.glyph != U' ' || cell.background != 0)
          return ::testing::AssertionFailure()
                 << "cell " << row << "," << column << " outside the picture: glyph U+" << std::hex
                 << static_cast<uint32_t>(cell.glyph) << std::dec << " bg " << cell.background;
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  void put(char32_t c) {
    if (column_ >= columns_) {
      ADD_FAILURE() << "text written past the last column";
      return;
    }
    grid_[row_ * columns_ + column_] = {c, foreground_, background_};
    // The cursor stays on the last column after a character there, as on a terminal with autowrap
    // off. With autowrap on, the next character would go to another line, so that is a failure.
    if (column_ < columns_ - 1)
      ++column_;
    else if (autowrap_)
      ADD_FAILURE() << "autowrap left on at the last column";
  }

  void line_feed() {
    // Only the bottom margin scrolls. Below the region the cursor just moves down, and it stops at
    // the last row.
    if (row_ == bottom_)
      scroll_up(1);
    else if (row_ < rows_ - 1)
      ++row_;
  }

  void scroll_up(int n) {
    for (int k = 0; k < n; ++k) {
      // Rows are copied from the top down, so each one is read before it is overwritten; rows
      // outside the margins stay as they are.
      for (int r = top_; r < bottom_; ++r)
        for (int c = 0; c < columns_; ++c) grid_[r * columns_ + c] = grid_[(r + 1) * columns_ + c];
      for (int c = 0; c < columns_; ++c) grid_[bottom_ * columns_ + c] = {U' ', -1, -1};
    }
  }

  void scroll_down(int n) {
    for (int k = 0; k < n; ++k) {
      // Here the copy runs from the bottom up, for the same reason: from the top, the first row
      // would be repeated down the region.
      for (int r = bottom_; r > top_; --r)
        for (int c = 0; c < columns_; ++c) grid_[r * columns_ + c] = grid_[(r - 1) * columns_ + c];
      for (int c = 0; c < columns_; ++c) grid_[top_ * columns_ + c] = {U' ', -1, -1};
    }
  }

  static int colour_of_ansi(int ansi) {
    for (int pc = 0; pc < 8; ++pc)
      if (ansi_colour_of_pc[pc] == ansi) return pc;
    // -3 matches no colour a frame can ask for.
    return -3;
  }

  static int colour_of_rgb(int r, int g, int b) {
    const uint32_t rgb = static_cast<uint32_t>(r << 16 | g << 8 | b);
    for (int pc = 0; pc < 16; ++pc)
      if (vga_palette[pc] == rgb) return pc;
    // Only an exact palette colour is found; a near one gives -3, and shows() then reports the
    // cell.
    return -3;
  }

  void sgr(const std::vector<int>& p) {
    if (p.empty()) {
      foreground_ = background_ = -1;
      return;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0) {
        foreground_ = background_ = -1;
      } else if (v >= 30 && v <= 37)
        foreground_ = colour_of_ansi(v - 30);
      else if (v >= 90 && v <= 97)
        foreground_ = colour_of_ansi(v - 90) + 8;
      else if (v >= 40 && v <= 47)
        background_ = colour_of_ansi(v - 40);
      else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        const int colour = colour_of_rgb(p[i + 2], p[i + 3], p[i + 4]);
        (v == 38 ? foreground_ : background_) = colour;
        // Skips the four parameters used: in 38;2;170;85;0;44 the loop goes on at 44.
        i += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  // Takes i at the ESC byte and returns the index of the first byte not consumed.
  std::size_t sequence(std::string_view bytes, std::size_t i) {
    if (i + 2 < bytes.size() && bytes[i + 1] == '(' &&
        (bytes[i + 2] == '0' || bytes[i + 2] == 'B')) {
      if (!eight_bit_) ADD_FAILURE() << "character set switched on a UTF-8 terminal";
      line_drawing_ = bytes[i + 2] == '0';
      return i + 3;
    }
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "escape without CSI";
      return i + 1;
    }
    std::size_t j = i + 2;
    std::string params;
    // Parameter and intermediate bytes are gathered together; the first byte outside 0x20-0x3F is
    // taken as the final byte.
    while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) >= 0x20 &&
           static_cast<uint8_t>(bytes[j]) <= 0x3F)
      params += bytes[j++];
    if (j >= bytes.size()) {
      ADD_FAILURE() << "sequence cut off";
      return j;
    }
    const char final_byte = bytes[j];
    std::vector<int> p;
    const bool is_private = !params.empty() && params[0] == '?';
    std::string numbers = is_private ? params.substr(1) : params;
    std::string intermediate;
    // Trailing spaces are intermediates: "2 q" splits into the number 2 and " ", which tells the
    // cursor style from a plain q.
    while (!numbers.empty() && numbers.back() == ' ') {
      intermediate += ' ';
      numbers.pop_back();
    }
    // "5;10" gives {5, 10} and ";5" gives {0, 5}. With no digits or semicolons the list stays
    // empty, which sgr() takes as a reset.
    if (!numbers.empty()) {
      int v = 0;
      for (char c : numbers) {
        if (c == ';') {
          p.push_back(v);
          v = 0;
        } else
          v = v * 10 + (c - '0');
      }
      p.push_back(v);
    }
    // A zero counts as missing, so both ESC [ H and ESC [ 0;0 H go to the top left cell.
    auto arg = [&](std::size_t k, int fallback) {
      return k < p.size() && p[k] != 0 ? p[k] : fallback;
    };
    if (is_private && (final_byte == 'h' || final_byte == 'l')) {
      const bool set = final_byte == 'h';
      for (int mode : p) {
        if (mode == 25)
          cursor_visible_ = set;
        else if (mode == 7)
          autowrap_ = set;
        else if (mode == 2026)
          sync_ += set ? 1 : -1;
        else
          ADD_FAILURE() << "unexpected private mode " << mode;
      }
    } else if (is_private) {
      ADD_FAILURE() << "unexpected private sequence " << final_byte;
    } else if (intermediate == " " && final_byte == 'q') {
      cursor_style_ = arg(0, 0);
    } else {
      switch (final_byte) {
        case 'H':
          // Positions are sent counting from 1: ESC [ 3;10 H sets row 2, column 9.
          row_ = arg(0, 1) - 1;
          column_ = arg(1, 1) - 1;
          break;
        case 'C': column_ = std::min(columns_ - 1, column_ + arg(0, 1)); break;
        case 'm': sgr(p); break;
        case 'J':
          if (arg(0, 0) != 2) ADD_FAILURE() << "unexpected erase";
          // Erased cells take the default colours whatever SGR is in force, and the cursor stays
          // where it was.
          for (Cell& c : grid_) c = {U' ', -1, -1};
          break;
        case 'r':
          top_ = arg(0, 1) - 1;
          bottom_ = arg(1, rows_) - 1;
          // Setting the margins also sends the cursor home, so the sender has to place it again
          // before drawing.
          row_ = column_ = 0;
          break;
        case 'S':
          scroll_up(arg(0, 1));
          ++scrolls_;
          break;
        case 'T':
          scroll_down(arg(0, 1));
          ++scrolls_;
          break;
        default: ADD_FAILURE() << "unexpected sequence final " << final_byte;
      }
    }
    return j + 1;
  }

  int columns_, rows_;
  std::vector<Cell> grid_;
  int row_ = 0, column_ = 0;
  // Margins of the scroll region, counted from 0, both inclusive.
  int top_ = 0, bottom_ = 0;
  int foreground_ = -1, background_ = -1;
  // On from the start, so the front end must switch it off before it writes to the last column.
  bool autowrap_ = true;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
  int sync_ = 0;
  int scrolls_ = 0;
  bool eight_bit_ = false;
  bool line_drawing_ = false;
  std::function<char32_t(uint8_t)> expected_glyph_;
};

}  // namespace pc::terminal
