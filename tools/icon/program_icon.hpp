// The program's icon: the "Q" of the logo as the rasterizer shows it, on black, in a square.
// One rule draws it at every size, and the SVG draws the same dots; the window compiles in its
// pixels (window_icon_to_cpp), tools/window-icon writes the desktop's icons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace program_icon {

// The icon at `size` x `size` dots, 8-bit RGB, row by row: each dot the mean of the logo's
// dots it covers, weighted by how much of each it covers (black around the Q), so that small
// icons blend the stippled shading as the eye does from afar.
std::vector<uint8_t> draw_icon(int size);

// The scalable icon, SVG 1.1 of 256 x 256: the Q's dots as rectangles, a run of dots of one
// colour in a row each, with runs that repeat in the rows below merged into one.
std::string draw_svg();

}  // namespace program_icon
