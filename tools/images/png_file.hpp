// PNG files of VGA pictures: 720 x 400, one pixel a dot, the 16 palette colours as a 4-bit
// indexed image (written through libpng), so a picture's file holds exactly its dots; and
// 8-bit RGB pictures, for what is drawn from them in other colours (the program's icons).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/vga/vga_picture.hpp"

namespace tool_images {

// Writes `picture` to `path`, replacing the file. False (and no file left behind) when the
// file cannot be written.
bool write_png(const std::filesystem::path& path, const pc::VgaPicture& picture);

// The same for a picture of any size in the 16 palette colours (an icon, say): `dots` holds
// width x height palette indices, row by row.
bool write_png(const std::filesystem::path& path, std::span<const uint8_t> dots, int width,
               int height);

// An 8-bit RGB picture: `rgb` holds width x height dots of 3 bytes, row by row.
bool write_rgb_png(const std::filesystem::path& path, std::span<const uint8_t> rgb, int width,
                   int height);

}  // namespace tool_images
