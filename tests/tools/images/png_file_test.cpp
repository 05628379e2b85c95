// PNG files of VGA pictures, read back with libpng: size, every dot's colour, failure.
#include "tools/images/png_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/image_readers.hpp"

namespace {

std::filesystem::path temporary_file(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("quarn-png-") + std::to_string(::getpid()) + "-" + name);
}

TEST(PngFile, ReadsBackAsTheSameDotsInThePaletteColours) {
  // Every palette index at odd and even columns (two dots share a byte in the file) and
  // rows that differ, so a swapped nibble, a shifted row or a wrong colour shows.
  pc::VgaPicture picture;
  for (int y = 0; y < pc::vga_picture_height; ++y)
    for (int x = 0; x < pc::vga_picture_width; ++x)
      picture[y * pc::vga_picture_width + x] = static_cast<uint8_t>((x * 7 + y * 3 + x / 9) % 16);
  const auto path = temporary_file("dots.png");
  ASSERT_TRUE(tool_images::write_png(path, picture));
  const auto image = image_readers::read_png(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(image) << "libpng cannot read the file";
  EXPECT_EQ(image->width, 720u);
  EXPECT_EQ(image->height, 400u);
  EXPECT_EQ(image->rgb, image_readers::rgb_of(picture));
}

TEST(PngFile, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  const auto path = std::filesystem::temp_directory_path() / "quarn-no-such-directory" / "x.png";
  EXPECT_FALSE(tool_images::write_png(path, pc::VgaPicture{}));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
