// PNG files of VGA pictures: 720 x 400, one pixel a dot, the 16 palette colours as a 4-bit
// indexed image (written through libpng), so a picture's file holds exactly its dots.
#pragma once

#include <filesystem>

#include "platform/vga/vga_picture.hpp"

namespace tool_images {

// Writes `picture` to `path`, replacing the file. False (and no file left behind) when the
// file cannot be written.
bool write_png(const std::filesystem::path& path, const pc::VgaPicture& picture);

}  // namespace tool_images
