// The picture a VGA shows of a frame in text mode 3: 720 x 400 dots, 80 x 25 cells of 9 x 16
// dots, each the font's glyph for its CP437 character in the attribute's colours. Pictures,
// recordings and the window all draw through draw_vga_picture, so they cannot disagree.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "platform/machine.hpp"

namespace pc {

constexpr int vga_cell_width = 9, vga_cell_height = 16;
constexpr int vga_picture_width = screen_columns * vga_cell_width;  // 720
constexpr int vga_picture_height = screen_rows * vga_cell_height;   // 400

// One palette index (0-15) a dot, row by row from the top left.
using VgaPicture = std::array<uint8_t, vga_picture_width * vga_picture_height>;

// Where a sequence of frames is drawn, the cursor blinks 16 frames on and 16 off, and
// characters with attribute bit 7 (blink) at half that rate, 32 on and 32 off, as the VGA
// counts them from its frame counter. A single picture shows both as on.
struct BlinkPhase {
  bool cursor_on = true;
  bool characters_on = true;
};
BlinkPhase blink_phase(uint64_t frame_number);

void draw_vga_picture(const Frame& frame, VgaPicture& picture, BlinkPhase blink = {});

// One bit a cell, row * 80 + column.
using VgaCells = std::bitset<screen_columns * screen_rows>;

// Turns `picture`, drawn of `shown` in phase `shown_blink`, into the picture of `frame` in
// phase `blink`, drawing only the cells that can differ: a changed character or attribute,
// a blinking character whose phase flipped, the cursor's cell before and after. Returns
// those cells; the picture is then dot for dot what draw_vga_picture draws of `frame`.
VgaCells redraw_vga_picture(const Frame& shown, BlinkPhase shown_blink, const Frame& frame,
                            BlinkPhase blink, VgaPicture& picture);

// Whether two frames draw the same picture where frames are drawn in sequence, blink phases
// included: a front end that draws only new pictures passes over the others.
bool same_vga_picture(const Frame& a, const Frame& b);

// The picture as 8-bit RGB triples, 3 bytes a dot (rgb.size() must be 3 x dots).
void vga_picture_to_rgb(const VgaPicture& picture, std::span<uint8_t> rgb);

}  // namespace pc
