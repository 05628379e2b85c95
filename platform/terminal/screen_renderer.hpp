// Draws the PC's text screen on a terminal: each frame becomes the bytes that change what the
// terminal shows into that frame (only the cells that differ, colour changes coalesced, the
// terminal's own scroll for display-start moves), sent in one write. Pure: frames in, bytes out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal/terminal_charset.hpp"
#include "platform/vga/vga_palette.hpp"

namespace pc::terminal {

// ANSI colour numbers of the PC's colours 0-7: the PC counts blue, green, red as bits 0, 1, 2,
// ANSI counts red, green, blue. Colours 8-15 are the bright forms of the same.
constexpr std::array<uint8_t, 8> ansi_colour_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

struct RenderOptions {
  bool truecolor = false;                    // 24-bit colour (COLORTERM truecolor or 24bit)
  bool synchronized_update = false;          // the terminal answered for mode 2026
  const TerminalCharset* charset = nullptr;  // the terminal's character set; none: UTF-8
};

class ScreenRenderer {
 public:
  explicit ScreenRenderer(RenderOptions options = {});

  // The bytes that bring the terminal from what it shows to `frame`: empty when nothing
  // differs. The 80 x 25 picture sits in the middle of the terminal, on black; a hidden
  // cursor is parked at the terminal's top left, so that shrinking the terminal pushes no
  // row of the picture into its scrollback.
  std::string render(const Frame& frame);

  // The terminal's size in cells (0 where it does not say: the picture at the top left).
  // A new size redraws everything with the next render.
  void set_terminal_size(int columns, int rows);
  int top() const { return top_; }
  int left() const { return left_; }

  // What the terminal shows is unknown (first frame, resize, back from a suspend): the next
  // render clears the screen and paints every cell.
  void invalidate();

  const RenderOptions& options() const { return options_; }

 private:
  struct Pen {
    int foreground = -1, background = -1;  // -1: unknown to us
  };
  void move_to(std::string& out, int row, int column);
  void set_colours(std::string& out, int foreground, int background);
  void put_cell(std::string& out, int row, int column, uint8_t character, uint8_t attribute);
  void put_glyph(std::string& out, uint8_t character);
  bool try_scroll(std::string& out, const Frame& frame);
  void paint_surround(std::string& out, int terminal_row);

  RenderOptions options_;
  int terminal_columns_ = 0, terminal_rows_ = 0;
  int top_ = 0, left_ = 0;  // where the picture's top left cell is on the terminal
  std::array<uint16_t, screen_columns * screen_rows> shown_{};  // character | attribute << 8
  std::array<bool, screen_rows> row_known_{};
  bool screen_known_ = false;
  bool region_set_ = false;
  uint16_t shown_display_start_ = 0;
  // Where the terminal's cursor is, in terminal cells from its top left; -1 unknown.
  int cursor_row_ = -1, cursor_column_ = -1;
  int cursor_on_ = -1;            // whether the terminal shows its cursor: 0, 1, or -1 unknown
  int cursor_style_ = -1;         // the CSI n SP q shape last sent; -1 none yet
  bool in_line_drawing_ = false;  // G0 is the line-drawing set (between glyphs of a frame)
  Pen pen_;
};

// Appends the SGR sequence for a PC attribute's colours, from nothing known.
void append_attribute(std::string& out, uint8_t attribute, bool truecolor);

// The program's last screen for the normal screen after the run: its rows from the top down to
// the last one that holds something, in their colours, each row's trailing blanks left off,
// attributes reset at each line end, so that what follows comes on the line below.
std::string render_final_screen(const Frame& frame, bool truecolor,
                                const TerminalCharset* charset = nullptr);

// What to tell the person after a run in the terminal's own 16 colours: the palette the
// picture needs, in the order of the terminal's colour settings 0-15 (ANSI order).
std::string sixteen_colour_notice();

// The notice shown instead of the program while the terminal is smaller than 80 x 25.
std::string render_size_notice(int columns, int rows);

}  // namespace pc::terminal
