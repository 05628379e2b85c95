// The 8 x 16 glyphs of the IBM VGA font in code-page-437 order, compiled in from Debian's
// console-data font at build time (see CMakeLists.txt). Glyph row 0 is the top scan line;
// bit 7 of a row byte is the leftmost dot.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr int vga_glyph_height = 16;
using VgaGlyph = std::array<uint8_t, vga_glyph_height>;

extern const std::array<VgaGlyph, 256> vga_font;

}  // namespace pc
