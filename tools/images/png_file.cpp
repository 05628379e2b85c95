// The PNG writer: libpng's write API, with a 16-entry palette and two dots a byte for VGA
// pictures, or 8-bit RGB.
#include "tools/images/png_file.hpp"

#include <png.h>

#include <array>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/vga/vga_palette.hpp"

namespace tool_images {
namespace {

// The header of a picture in the 16 palette colours, and its rows packed two dots a byte.
void write_palette_picture(png_structp png, png_infop info, std::span<const uint8_t> dots,
                           int width, int height) {
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, pc::vga_palette.size()> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Each palette entry holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the
    // casts drop the higher bits, so 0xAA5500 becomes AA, 55, 00.
    colours[i] = {static_cast<png_byte>(pc::vga_palette[i] >> 16),
                  static_cast<png_byte>(pc::vga_palette[i] >> 8),
                  static_cast<png_byte>(pc::vga_palette[i])};
  }
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  // Rounded up so that an odd last dot gets a byte of its own: 5 dots need 3 bytes, 720 need 360.
  std::vector<png_byte> line(static_cast<std::size_t>(width + 1) / 2);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = dots.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; x += 2) {
      // At an odd width the last dot has no right neighbour; the zero fills its half byte and
      // keeps the read inside this row.
      const uint8_t right = x + 1 < width ? row[x + 1] : 0;
      // PNG puts the left dot in the high four bits: dots 5 and 12 give 0x5C. The masks keep a
      // value above 15 from spilling into its neighbour.
      line[x / 2] = static_cast<png_byte>((row[x] & 0x0F) << 4 | (right & 0x0F));
    }
    png_write_row(png, line.data());
  }
}

void write_rgb_picture(png_structp png, png_infop info, std::span<const uint8_t> rgb, int width,
                       int height) {
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows follow each other without padding, so row y starts 3 * y * width bytes in.
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb.data() + 3 * static_cast<std::size_t>(y) * width);
}

using PictureWriter = void (*)(png_structp, png_infop, std::span<const uint8_t>, int, int);

// libpng reports errors by longjmp; every write step runs inside this one setjmp frame.
bool write_png_stream(std::FILE* file, PictureWriter write_picture, std::span<const uint8_t> data,
                      int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in any libpng call below lands here with a nonzero value. Both structs are created
  // before this point, so they can be freed on that path.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  write_picture(png, info, data, width, height);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes the file, or leaves none behind.
bool write_png_file(const std::filesystem::path& path, PictureWriter write_picture,
                    std::span<const uint8_t> data, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = write_png_stream(file, write_picture, data, width, height);
  // Buffered bytes may reach the disk only now, so a full disk can first show here; a failed close
  // therefore counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace

bool write_png(const std::filesystem::path& path, const pc::VgaPicture& picture) {
  return write_png(path, picture, pc::vga_picture_width, pc::vga_picture_height);
}

bool write_png(const std::filesystem::path& path, std::span<const uint8_t> dots, int width,
               int height) {
  // The signs are tested first, as a negative size would turn huge in the cast. The exact count, 6
  // dots for 3 x 2, keeps every row read inside `dots`. A refusal comes before the file is opened,
  // so an existing one stays untouched.
  if (width <= 0 || height <= 0 || dots.size() != static_cast<std::size_t>(width) * height)
    return false;
  return write_png_file(path, write_palette_picture, dots, width, height);
}

bool write_rgb_png(const std::filesystem::path& path, std::span<const uint8_t> rgb, int width,
                   int height) {
  // Three bytes a dot: 3 x 2 needs exactly 18.
  if (width <= 0 || height <= 0 || rgb.size() != 3 * static_cast<std::size_t>(width) * height)
    return false;
  return write_png_file(path, write_rgb_picture, rgb, width, height);
}

}  // namespace tool_images
