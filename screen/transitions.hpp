// The paced screen transitions: the logo's slide-in, the row-by-row reveal with its white and
// grey flash, the bottom-up erase, and the final scroll-out. Each step waits for a vertical
// retrace; all but the scroll-out watch for Esc and never return once it is seen.
#pragma once

#include <cstdint>

#include "data/screen_image.hpp"

// Slides logo_image down from above the top edge into rows 0-9: 13 frames, display start 880
// and then 800 down to 0.
void slide_in_logo();

// Reveals the first `row_count` rows of `image` from screen row `destination_row` down, four
// frames a row: white characters, then light grey, then the row's own colours.
void reveal_rows(ScreenImage image, int row_count, int destination_row);

// Clears `row_count` rows to zero bytes from `bottom_row` upwards, two frames a row.
void erase_rows(int row_count, int bottom_row);

// Moves the whole screen up and away, one row a frame for 25 frames, to display start 2000.
// No Esc watch: it runs after the last key of the program has been read.
void scroll_out();
