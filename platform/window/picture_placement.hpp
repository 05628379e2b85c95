// Where the 720 x 400 VGA picture goes in the window: by default scaled by the largest whole
// number that fits, with square dots, centred on black; or stretched to the 4:3 shape of a
// monitor of the time. Pure arithmetic, for the window and its tests.
#pragma once

namespace pc::window {

enum class PictureShape { square_dots, monitor_4_3 };

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

// The largest whole scale at which the picture (in `shape`) fits into width x height; at
// least 1.
int largest_whole_scale(int width, int height, PictureShape shape);

// The window size at `scale` (at scale 1, the smallest window).
Placement window_size(int scale, PictureShape shape);

// The window to open on a desktop of width x height: the picture at the largest whole scale
// that fits, or stretched, the largest 4:3 picture that fits, as in full screen; never
// smaller than at scale 1.
Placement window_size_on(int width, int height, PictureShape shape);

// The picture's rectangle in a drawing area of width x height: square dots at the largest
// whole scale, or the largest 4:3 rectangle; centred either way.
Placement place_picture(int width, int height, PictureShape shape);

}  // namespace pc::window
