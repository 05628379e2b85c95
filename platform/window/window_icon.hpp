// The program's icon, which the window sets as its own (on X, _NET_WM_ICON): drawn from the
// logo at build time by tools/window-icon, the same picture as the icons installed for the
// desktop entry, and compiled in from the source that tool writes.
#pragma once

#include <array>
#include <cstdint>

namespace pc::window {

constexpr int window_icon_size = 64;
// 0xAARRGGBB a dot, row by row from the top left.
extern const std::array<uint32_t, window_icon_size * window_icon_size> window_icon_pixels;

}  // namespace pc::window
