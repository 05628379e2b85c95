// The PNG writer: libpng's write API with a 16-entry palette and two dots a byte.
#include "tools/images/png_file.hpp"

#include <png.h>

#include <array>
#include <cstdio>
#include <system_error>

#include "platform/vga/vga_palette.hpp"

namespace tool_images {
namespace {

// libpng reports errors by longjmp; each write step below runs inside one setjmp frame.
bool write_png_stream(std::FILE* file, const pc::VgaPicture& picture) {
  // The null arguments keep libpng's default handlers: an error prints to stderr and then jumps to
  // the setjmp point below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::array<png_byte, (pc::vga_picture_width + 1) / 2> line{};
  // setjmp returns 0 when first called and nonzero when a libpng error jumps back here. `png` and
  // `info` are set before it and not reassigned in between, so both are still valid to free. The
  // jump runs no destructors, so locals created after this point must not own anything.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, pc::vga_picture_width, pc::vga_picture_height, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, pc::vga_palette.size()> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // A palette entry holds red in bits 16-23, green in 8-15 and blue in 0-7; the casts drop the
    // higher bits, so 0xAA5500 gives AA, 55, 00.
    colours[i] = {static_cast<png_byte>(pc::vga_palette[i] >> 16), static_cast<png_byte>(pc::vga_palette[i] >> 8),
                  static_cast<png_byte>(pc::vga_palette[i])};
  }
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  for (int y = 0; y < pc::vga_picture_height; ++y) {
    const uint8_t* dots = picture.data() + y * pc::vga_picture_width;
    for (int x = 0; x < pc::vga_picture_width; x += 2) {
      // The left dot goes into the high half of the byte: dots 3 and 12 make 0x3C. The width is
      // even, so `x + 1` stays within the row.
      line[x / 2] = static_cast<png_byte>((dots[x] & 0x0F) << 4 | (dots[x + 1] & 0x0F));
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::filesystem::path& path, const pc::VgaPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = write_png_stream(file, picture);
  // Closed even after a failed write. fclose flushes what stdio still buffers, so a full disk may
  // show up only here.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace tool_images
