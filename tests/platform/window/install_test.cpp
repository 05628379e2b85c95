// cmake --install puts the program where a Linux system looks for it: the binary in bin/,
// the manual page in section 6, a desktop entry that starts the window, and its icon at the
// sizes desktops look for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/read_file.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::read_file;

TEST(Install, ProgramManualPageDesktopEntryAndIcon) {
  char name[] = "/tmp/quarn-install-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path prefix = name;
  const std::string command = std::string("'") + QUARN_CMAKE_COMMAND + "' --install '" QUARN_BINARY_DIR
                              "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::set<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    if (entry.is_regular_file()) installed.insert(fs::relative(entry.path(), prefix).string());
  std::set<std::string> expected = {
      "bin/quarnapp",
      "share/man/man6/quarnapp.6",
      "share/applications/quarnapp.desktop",
      "share/icons/hicolor/scalable/apps/quarnapp.svg",
  };
  const std::vector<int> icon_sizes = {16, 22, 24, 32, 48, 64, 128, 256};
  for (const int size : icon_sizes)
    expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/quarnapp.png");
  EXPECT_EQ(installed, expected);

  const fs::perms exec = fs::status(prefix / "bin/quarnapp").permissions() & fs::perms::owner_exec;
  EXPECT_NE(exec, fs::perms::none);
  // The entry starts the window, by the name the icon is installed under.
  const std::string entry = read_file(prefix / "share/applications/quarnapp.desktop");
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(entry.find("\nExec=quarnapp --window\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=quarnapp\n"), std::string::npos);
  EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos);
  // Every PNG is as large as its folder says: the signature, then the IHDR chunk's width and
  // height.
  for (const int size : icon_sizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = read_file(prefix / "share/icons/hicolor" / folder / "apps/quarnapp.png");
    ASSERT_GT(png.size(), 24u) << folder;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << folder;
    const std::string side = {'\0', '\0', static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
    EXPECT_EQ(png.substr(16, 8), side + side) << folder;
  }
  EXPECT_NE(read_file(prefix / "share/man/man6/quarnapp.6").find(".TH QUARNAPP 6"), std::string::npos);
  fs::remove_all(prefix);
}

}  // namespace
