// How the window is opened: its title, the picture's shape, and whether it starts full
// screen. Chosen on the command line.
#pragma once

#include <string>

#include "platform/window/picture_placement.hpp"

namespace pc::window {

struct WindowOptions {
  std::string title;
  PictureShape shape = PictureShape::square_dots;
  bool fullscreen = false;
};

}  // namespace pc::window
