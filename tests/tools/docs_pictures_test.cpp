// The pictures and the recording in docs/ are what the tools make now: each is made afresh
// into a temporary directory and compared byte for byte, so the README never shows a stale
// screen. The committed files must also open in the standard readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/image_readers.hpp"
#include "tests/support/read_file.hpp"

namespace {

const std::filesystem::path docs = std::filesystem::path(QUARN_SOURCE_DIR) / "docs";
const std::filesystem::path tools = QUARN_BINARY_DIR;
constexpr const char* pictures[] = {"logo.png", "general.png", "artist.png", "closing.png",
                                    "exit.png"};
constexpr const char* remake =
    "make them again: build/screen-pictures docs && build/show-recording docs/show.gif";

using test_support::read_file;

class DocsPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    made_ = std::filesystem::temp_directory_path() / ("quarn-docs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made_);
  }
  void TearDown() override { std::filesystem::remove_all(made_); }

  int run(const std::string& command) { return std::system((command + " >/dev/null").c_str()); }

  std::filesystem::path made_;
};

TEST_F(DocsPictures, AreWhatScreenPicturesMakesNow) {
  ASSERT_EQ(run((tools / "screen-pictures").string() + " '" + made_.string() + "'"), 0);
  for (const char* name : pictures) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(docs / name)) << remake;
    EXPECT_TRUE(read_file(docs / name) == read_file(made_ / name))
        << "docs/" << name << " is stale; " << remake;
    const auto image = image_readers::read_png(docs / name);
    ASSERT_TRUE(image) << "libpng cannot read docs/" << name;
    EXPECT_EQ(image->width, 720u);
    EXPECT_EQ(image->height, 400u);
  }
}

TEST_F(DocsPictures, TheRecordingIsWhatShowRecordingMakesNow) {
  ASSERT_EQ(run((tools / "show-recording").string() + " '" + (made_ / "show.gif").string() + "'"),
            0);
  ASSERT_TRUE(std::filesystem::exists(docs / "show.gif")) << remake;
  EXPECT_TRUE(read_file(docs / "show.gif") == read_file(made_ / "show.gif"))
      << "docs/show.gif is stale; " << remake;
  const auto animation = image_readers::read_gif(docs / "show.gif");
  ASSERT_TRUE(animation) << "giflib cannot read docs/show.gif";
  EXPECT_EQ(animation->width, 720);
  EXPECT_EQ(animation->height, 400);
  EXPECT_GT(animation->frames.size(), 100u);
  // It ends on the exit screen the pictures show, the cursor blinking: on in one of the last
  // two frames.
  const auto exit_screen = image_readers::read_png(docs / "exit.png");
  ASSERT_TRUE(exit_screen);
  const auto& frames = animation->frames;
  EXPECT_TRUE(image_readers::rgb_of(frames.back().shown) == exit_screen->rgb ||
              image_readers::rgb_of(frames[frames.size() - 2].shown) == exit_screen->rgb);
}

}  // namespace
