// The Debian package, made by CPack from the built tree as `tools/setup package` makes it:
// its name, control fields and files; the program unpacked into a scratch root runs (its
// version, and the terminal front end in tmux up to its first screen); and lintian,
// desktop-file-validate and appstreamcli find nothing to say, where they are installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "app/version.hpp"
#include "tests/support/read_file.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/tmux_server.hpp"
#include "tests/support/wait_for.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::on_path;
using test_support::quoted;
using test_support::read_file;
using test_support::run;
using test_support::wait_for;

const std::string version(version_text.begin(), version_text.end());
const std::string metainfo = "usr/share/metainfo/io.github.quarn.ApplicationGenerator.metainfo.xml";

// The package, made once a test process in a directory of its own, and unpacked beside it.
struct BuiltPackage {
  fs::path directory, deb, root;
  std::string said;  // what CPack said, for a failure
};

bool package_made = false;  // built_package has been asked, and has run CPack

const BuiltPackage& built_package() {
  static const BuiltPackage package = [] {
    package_made = true;
    BuiltPackage p;
    char name[] = "/tmp/quarn-package-test-XXXXXX";
    if (mkdtemp(name) == nullptr) return p;
    p.directory = name;
    // One build in the build tree at a time: CPack runs the tree's "preinstall" build first,
    // and other tests build probes there (build-tree.lock is their common lock).
    int status = 0;
    p.said = run("flock " + quoted(QUARN_BINARY_DIR "/build-tree.lock") + " " +
                     quoted(QUARN_CPACK_COMMAND) + " -G DEB --config " +
                     quoted(QUARN_BINARY_DIR "/CPackConfig.cmake") + " -B " +
                     quoted(p.directory.string()) + " 2>&1",
                 &status);
    const std::string architecture = run("dpkg --print-architecture");
    const fs::path deb = p.directory / ("quarnapp_" + version + "-1_" +
                                        architecture.substr(0, architecture.find('\n')) + ".deb");
    if (status != 0 || !fs::exists(deb)) return p;
    p.root = p.directory / "root";
    if (run("dpkg-deb -x " + quoted(deb.string()) + " " + quoted(p.root.string()) +
            " && echo ok") != "ok\n")
      return p;
    p.deb = deb;
    return p;
  }();
  return package;
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "flock"})
      if (!on_path(tool))
        GTEST_SKIP() << tool << " is missing (dpkg, dpkg-dev, util-linux): no package is made";
    const BuiltPackage& p = built_package();
    ASSERT_FALSE(p.deb.empty()) << "no package was made:\n" << p.said;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (package_made && !built_package().directory.empty())
      fs::remove_all(built_package().directory, ignored);
  }
  const BuiltPackage& package() const { return built_package(); }
  std::string field(const std::string& name) const {
    std::string value = run("dpkg-deb -f " + quoted(package().deb.string()) + " " + name);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
};

TEST_F(Package, HoldsTheProgramItsManualDesktopEntryIconsMetainfoAndCopyright) {
  EXPECT_EQ(field("Package"), "quarnapp");
  EXPECT_EQ(field("Version"), version + "-1");
  EXPECT_EQ(field("Section"), "games");
  // The dependencies dpkg-shlibdeps found in the binary: SDL for the window and the sound,
  // and the C and C++ libraries, each with the least version the binary needs.
  const std::string depends = field("Depends");
  for (const char* library : {"libc6 (>= ", "libsdl2-2.0-0 (>= ", "libstdc++6 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;

  std::set<std::string> files;
  std::istringstream listing(run("dpkg-deb -c " + quoted(package().deb.string())));
  for (std::string line; std::getline(listing, line);)
    if (!line.empty() && line[0] != 'd') files.insert(line.substr(line.find("./") + 2));
  std::set<std::string> expected = {
      "usr/games/quarnapp",
      "usr/share/man/man6/quarnapp.6.gz",
      "usr/share/applications/quarnapp.desktop",
      "usr/share/icons/hicolor/scalable/apps/quarnapp.svg",
      metainfo,
      "usr/share/doc/quarnapp/copyright",
      "usr/share/doc/quarnapp/changelog.Debian.gz",
      "usr/share/lintian/overrides/quarnapp",
  };
  for (const char* size :
       {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
    expected.insert(std::string("usr/share/icons/hicolor/") + size + "/apps/quarnapp.png");
  EXPECT_EQ(files, expected);

  // The entry starts the program where the package puts it; the copyright file is in
  // Debian's machine-readable form, the licence's text as LICENSE has it.
  const std::string entry = read_file(package().root / "usr/share/applications/quarnapp.desktop");
  EXPECT_NE(entry.find("\nExec=/usr/games/quarnapp --window\n"), std::string::npos) << entry;
  const std::string copyright = read_file(package().root / "usr/share/doc/quarnapp/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  EXPECT_NE(
      copyright.find(
          "\nFiles: *\nCopyright: 2027 The Quarn application generator authors\nLicense: MIT\n"),
      std::string::npos)
      << copyright;
  EXPECT_NE(
      copyright.find(
          "\n Permission is hereby granted, free of charge, to any person obtaining a copy\n"),
      std::string::npos);
  EXPECT_NE(copyright.find("\n .\n THE SOFTWARE IS PROVIDED \"AS IS\""), std::string::npos);
  const std::string changelog =
      run("gzip -dc " +
          quoted((package().root / "usr/share/doc/quarnapp/changelog.Debian.gz").string()));
  EXPECT_EQ(changelog.rfind("quarnapp (" + field("Version") + ") ", 0), 0u) << changelog;
  EXPECT_NE(read_file(package().root / metainfo).find("<release version=\"" + version + "\""),
            std::string::npos);
}

TEST_F(Package, TheUnpackedProgramRunsItsVersionAndItsFirstScreenInATerminal) {
  const fs::path program = package().root / "usr/games/quarnapp";
  int status = 0;
  EXPECT_EQ(run(quoted(program.string()) + " --version", &status), "quarnapp " + version + "\n");
  EXPECT_EQ(status, 0);

  if (!test_support::have_tmux())
    GTEST_SKIP() << "tmux is missing: the terminal front end is not run";
  test_support::TmuxServer tmux("package-test");
  tmux.start_session(
      "t", 80, 25,
      "SDL_AUDIODRIVER=dummy " + quoted(program.string()) + "; echo exit=$?; exec sleep 60");
  const auto screen = [&] { return tmux.tmux("capture-pane -p -t t"); };
  // The first question screen, under the logo.
  ASSERT_TRUE(wait_for(
      [&] {
        const std::string s = screen();
        return s.find("▄▄▄▄▄▄▄▄▄") != std::string::npos && s.find("handle") != std::string::npos;
      },
      20s))
      << screen();
  tmux.tmux("send-keys -t t Escape");
  ASSERT_TRUE(wait_for([&] { return screen().find("exit=0") != std::string::npos; }, 20s))
      << screen();
  EXPECT_NE(screen().find("Quarn Application Generator v" + version), std::string::npos)
      << screen();
}

TEST_F(Package, LintianFindsNoErrorAndNoWarning) {
  if (!on_path("lintian")) GTEST_SKIP() << "lintian is missing: the package is not checked";
  int status = 0;
  // Errors and warnings only (lintian's own choice of tags to show); its note about running
  // as root goes to standard error.
  const std::string said =
      run("lintian --fail-on error,warning " + quoted(package().deb.string()) + " 2>/dev/null",
          &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");
}

TEST_F(Package, TheDesktopEntryValidates) {
  if (!on_path("desktop-file-validate"))
    GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is missing";
  int status = 0;
  const std::string said = run(
      "desktop-file-validate " +
          quoted((package().root / "usr/share/applications/quarnapp.desktop").string()) + " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");
}

TEST_F(Package, TheMetainfoValidatesWithItsDesktopEntryAndIcons) {
  if (!on_path("appstreamcli")) GTEST_SKIP() << "appstreamcli (appstream) is missing";
  // The installed tree as a software centre reads it, without fetching the screenshots.
  int status = 0;
  const std::string said =
      run("appstreamcli validate-tree --no-net " + quoted((package().root).string()) + " 2>&1",
          &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said.find("E: "), std::string::npos) << said;
  EXPECT_EQ(said.find("W: "), std::string::npos) << said;
  EXPECT_NE(said.find("Validation was successful"), std::string::npos) << said;
}

}  // namespace
