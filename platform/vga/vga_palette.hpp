// The VGA's default 16-colour text palette, as its DAC shows attribute colours 0 to 15
// (0xRRGGBB). Colour 6 is brown, not dark yellow: the DAC's entry for it is 0xAA5500.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// clang-format off
constexpr std::array<uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// clang-format on

}  // namespace pc
