// cmake --install puts the program where a Linux system looks for it: the binary in bin/,
// the manual page in section 6, a desktop entry that starts the window from where the install
// put it (whatever the prefix), the icon at the sizes desktops look for, and the metainfo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/read_file.hpp"
#include "tests/support/run_command.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::on_path;
using test_support::quoted;
using test_support::read_file;
using test_support::run;

const std::vector<int> icon_sizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The program installed under a prefix of its own, with a space in it as in many home folders.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
#if !QUARN_DESKTOP_FILES
    GTEST_SKIP() << "the desktop's files are drawn with the picture tools, which this build "
                    "leaves out: nothing is installed with the program to check";
#endif
    char name[] = "/tmp/quarn install test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    prefix_ = name;
    const std::string command = quoted(QUARN_CMAKE_COMMAND) + " --install " +
                                quoted(QUARN_BINARY_DIR) + " --prefix " + quoted(prefix_.string()) +
                                " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }
  fs::path prefix_;
};

// The value of `key` in a desktop entry, with the escapes of a string value undone.
std::string desktop_value(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 2;
  const std::string raw = entry.substr(start, entry.find('\n', start) - start);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char c = raw[++i];
      value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      value += raw[i];
    }
  }
  return value;
}

// The arguments of an Exec value as a launcher reads them: "..." quotes an argument, in which
// a backslash takes the next character as it is; %% is a %.
std::vector<std::string> exec_arguments(const std::string& exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false, quoted_argument = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted_argument) {
      if (c == '"')
        quoted_argument = false;
      else
        current += c == '\\' && i + 1 < exec.size() ? exec[++i] : c;
    } else if (c == ' ') {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      in_argument = true;
      if (c == '"')
        quoted_argument = true;
      else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
        current += exec[++i];
      else
        current += c;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

TEST_F(Install, ProgramManualPageDesktopEntryIconsAndMetainfo) {
  std::set<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_))
    if (entry.is_regular_file()) installed.insert(fs::relative(entry.path(), prefix_).string());
  std::set<std::string> expected = {
      "bin/quarnapp",
      "share/man/man6/quarnapp.6.gz",
      "share/applications/quarnapp.desktop",
      "share/icons/hicolor/scalable/apps/quarnapp.svg",
      "share/metainfo/io.github.quarn.ApplicationGenerator.metainfo.xml",
  };
  for (const int size : icon_sizes)
    expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                    "/apps/quarnapp.png");
  EXPECT_EQ(installed, expected);

  const fs::perms exec = fs::status(prefix_ / "bin/quarnapp").permissions() & fs::perms::owner_exec;
  EXPECT_NE(exec, fs::perms::none);
  const std::string manual =
      run("gzip -dc " + quoted((prefix_ / "share/man/man6/quarnapp.6.gz").string()));
  EXPECT_NE(manual.find("\n.TH QUARNAPP 6 "), std::string::npos) << manual.substr(0, 200);
  EXPECT_NE(read_file(prefix_ / "share/metainfo/io.github.quarn.ApplicationGenerator.metainfo.xml")
                .find("<launchable type=\"desktop-id\">quarnapp.desktop</launchable>"),
            std::string::npos);
}

TEST_F(Install, TheDesktopEntryStartsTheInstalledProgramsWindowWithItsIcon) {
  const std::string entry = read_file(prefix_ / "share/applications/quarnapp.desktop");
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  // The program where this install put it, not a name that PATH may not find.
  const std::vector<std::string> command = exec_arguments(desktop_value(entry, "Exec"));
  const std::vector<std::string> wanted = {(prefix_ / "bin/quarnapp").string(), "--window"};
  EXPECT_EQ(command, wanted) << desktop_value(entry, "Exec");
  EXPECT_EQ(desktop_value(entry, "Icon"), "quarnapp");
  EXPECT_EQ(desktop_value(entry, "Terminal"), "false");
  // The window's class, for desktops that match a window to its entry.
  EXPECT_EQ(desktop_value(entry, "StartupWMClass"), "quarnapp");
  if (on_path("desktop-file-validate")) {
    int status = 0;
    const std::string said =
        run("desktop-file-validate " +
                quoted((prefix_ / "share/applications/quarnapp.desktop").string()) + " 2>&1",
            &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
  } else {
    std::puts("desktop-file-validate (desktop-file-utils) is missing: the entry is not validated");
  }

  // Every PNG is as large as its folder says: the signature, then the IHDR chunk's width and
  // height.
  for (const int size : icon_sizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::string png =
        read_file(prefix_ / "share/icons/hicolor" / folder / "apps/quarnapp.png");
    ASSERT_GT(png.size(), 24u) << folder;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << folder;
    const std::string side = {'\0', '\0', static_cast<char>(size >> 8),
                              static_cast<char>(size & 0xFF)};
    EXPECT_EQ(png.substr(16, 8), side + side) << folder;
  }
  const std::string svg = read_file(prefix_ / "share/icons/hicolor/scalable/apps/quarnapp.svg");
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
}

}  // namespace
