// window-icon draws one picture at every size: the Q of the logo on black, each dot the mean of
// what it covers, so a small icon is the large one averaged down; the scalable icon is valid
// SVG and draws the same picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/image_readers.hpp"
#include "tests/support/run_command.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::on_path;
using test_support::quoted;
using test_support::run;

const std::string tool = QUARN_BINARY_DIR "/window-icon";

class WindowIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
    directory_ = fs::temp_directory_path() / ("quarn-window-icon-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  // Runs the tool for `name` in the test's directory; the file's path.
  fs::path draw(const std::string& name, const std::string& options = "") {
    const fs::path out = directory_ / name;
    int status = 0;
    run(quoted(tool) + " " + quoted(out.string()) + " " + options + " 2>&1", &status);
    EXPECT_EQ(status, 0) << name << " " << options;
    return out;
  }
  image_readers::PngImage png(int size) {
    const auto image = image_readers::read_png(
        draw("icon" + std::to_string(size) + ".png", "--size " + std::to_string(size)));
    EXPECT_TRUE(image) << "libpng cannot read the " << size << " icon";
    return image.value_or(image_readers::PngImage{});
  }
  fs::path directory_;
};

uint32_t dot(const image_readers::PngImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.rgb[3 * (y * image.width + x)];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Each dot the mean of `block` x `block` dots of `image` (rounded down).
image_readers::PngImage average_down(const image_readers::PngImage& image, uint32_t block) {
  image_readers::PngImage out{image.width / block, image.height / block, {}};
  out.rgb.resize(3 * static_cast<std::size_t>(out.width) * out.height);
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t by = 0; by < block; ++by)
          for (uint32_t bx = 0; bx < block; ++bx)
            sum += image.rgb[3 * ((y * block + by) * image.width + x * block + bx) + c];
        out.rgb[3 * (y * out.width + x) + c] = static_cast<uint8_t>(sum / (block * block));
      }
    }
  }
  return out;
}

// The largest difference of one colour of one dot; a different size counts as 256.
int largest_difference(const image_readers::PngImage& a, const image_readers::PngImage& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
  return worst;
}

TEST_F(WindowIcon, EverySizeIsTheLargestAveragedDown) {
  const image_readers::PngImage large = png(256);
  ASSERT_EQ(large.width, 256u);
  ASSERT_EQ(large.height, 256u);
  for (const int size : {16, 32, 64, 128}) {
    SCOPED_TRACE(size);
    const image_readers::PngImage small = png(size);
    ASSERT_EQ(small.width, static_cast<uint32_t>(size));
    ASSERT_EQ(small.height, static_cast<uint32_t>(size));
    // Each of the two rounds its own means: one step either way.
    EXPECT_LE(largest_difference(average_down(large, 256 / size), small), 1);
  }
}

TEST_F(WindowIcon, ShowsTheLogosQShadedFromYellowToRedOnBlack) {
  const image_readers::PngImage icon = png(256);
  ASSERT_EQ(icon.width, 256u);
  // The corners and the hole of the Q are black; its top edge is the logo's yellow, its
  // foot its red (the palette's colours themselves where a dot covers one picture dot).
  for (const auto& [x, y] : {std::pair{0u, 0u}, {255u, 0u}, {0u, 255u}, {255u, 255u}, {128u, 110u}})
    EXPECT_EQ(dot(icon, x, y), 0x000000u) << x << "," << y;
  EXPECT_EQ(dot(icon, 128, 28), 0xFFFF55u);   // the top edge: yellow half blocks
  EXPECT_EQ(dot(icon, 166, 232), 0xAA0000u);  // the tail's foot: red half blocks
  int coloured = 0;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) coloured += dot(icon, x, y) != 0;
  // About half of the Q's box (148 x 216 of the square) is letter.
  EXPECT_GT(coloured, 148 * 216 / 3);
  EXPECT_LT(coloured, 148 * 216);
}

TEST_F(WindowIcon, TheScalableIconIsValidSvgOfTheSamePicture) {
  const fs::path svg = draw("icon.svg");
  const std::string dtd = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd";
  if (!on_path("xmllint") || !fs::exists(dtd))
    GTEST_SKIP() << "xmllint or the SVG 1.1 DTD (w3c-sgml-lib) is missing";
  int status = 0;
  const std::string said = run(
      "xmllint --noout --nonet --dtdvalid " + dtd + " " + quoted(svg.string()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");

  if (!on_path("rsvg-convert"))
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is missing: the SVG's picture is not compared";
  // At 1024 dots every edge of the SVG falls on a whole dot (the Q at 6 dots a logo dot, 215
  // and 80 dots in), so librsvg draws it without anti-aliasing; averaged down by four, it is
  // the 256 icon, one rounding step either way.
  const fs::path drawn = directory_ / "svg.png";
  run("rsvg-convert -w 1024 -h 1024 -o " + quoted(drawn.string()) + " " + quoted(svg.string()),
      &status);
  ASSERT_EQ(status, 0);
  const auto rendered = image_readers::read_png(drawn);
  ASSERT_TRUE(rendered);
  ASSERT_EQ(rendered->width, 1024u);
  ASSERT_EQ(rendered->height, 1024u);
  const image_readers::PngImage icon = png(256);
  ASSERT_EQ(icon.width, 256u);
  EXPECT_LE(largest_difference(average_down(*rendered, 4), icon), 1);
}

}  // namespace
