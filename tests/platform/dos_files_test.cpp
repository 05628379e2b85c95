// DOS create, write and close on Linux files: name conversion and its safety rules, links
// never followed, a name that only ever holds a whole file, every byte written, failure
// injection with its reasons, and handles closed at terminate.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/dos_files.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "platform/pc.hpp"
#include "tests/support/read_file.hpp"

namespace {

using test_support::read_file;

int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST(DosFileNames, BecomeUtf8AndStayInTheCurrentDirectory) {
  struct Case {
    const char* dos;
    std::optional<std::string> linux_name;
  };
  // clang-format off
  const Case cases[] = {
      {.dos = "NJ\xC4\xC4" "APP.TXT", .linux_name = "NJ\u2500\u2500APP.TXT"},
      {.dos = "\xC4\xC4\xC4\xC4" "APP.TXT", .linux_name = "\u2500\u2500\u2500\u2500APP.TXT"},
      {.dos = "\x81\xB0\xE1", .linux_name = "\u00FC\u2591\u00DF"},
      {.dos = "../x", .linux_name = "_._x"},
      {.dos = "/ab", .linux_name = "_ab"},
      {.dos = "..\\", .linux_name = "_._"},
      {.dos = "a\\b/c", .linux_name = "a_b_c"},
      // A leading '.' would hide the file: it becomes '_', and "." and ".." are names too.
      {.dos = ".\xC4\xC4\xC4" "APP.TXT", .linux_name = "_\u2500\u2500\u2500APP.TXT"},
      {.dos = ".", .linux_name = "_"},
      {.dos = "..", .linux_name = "_."},
      {.dos = "a.b", .linux_name = "a.b"},
      {.dos = "", .linux_name = std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(pc::dos_name_to_linux(c.dos), c.linux_name) << c.dos;
  EXPECT_EQ(pc::dos_name_to_linux(std::string(200, 'A').c_str()), std::nullopt);
}

namespace fs = std::filesystem;

// What the current directory holds: each name and its content.
std::map<std::string, std::string> directory_listing(const fs::path& directory) {
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::directory_iterator(directory))
    listing[entry.path().filename().string()] = read_file(entry.path());
  return listing;
}

struct FileRun {
  std::optional<pc::FileHandle> handle;
  std::optional<uint16_t> writes[4];
  bool closed = false;
  // What the file's own name held after each write, and how many names the directory had.
  std::string name_held[4];
  std::size_t names[4] = {};
};
FileRun file_run;
const std::string out_name = "_._OUT\u2500.TXT";  // "../OUT" and 0xC4 ".TXT"

void create_and_write_four_times() {
  file_run = {};
  file_run.handle = pc::dos_create("../OUT\xC4.TXT", 0);
  if (file_run.handle) {
    for (int i = 0; i < 4; ++i) {
      file_run.writes[i] = pc::dos_write(*file_run.handle, "abc", 3);
      file_run.name_held[i] = fs::exists(out_name) ? read_file(out_name) : "(none)";
      file_run.names[i] = directory_listing(".").size();
    }
    file_run.closed = pc::dos_close(*file_run.handle);
  }
  pc::dos_terminate(0);
}

TEST(DosFiles, TheNameHoldsTheOldFileUntilTheCloseAndThenTheWholeNewOne) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    pc::HeadlessMachine machine;
    const fs::path path = machine.directory() / out_name;
    const std::string old = existing ? "an older and much longer content" : "(none)";
    if (existing) std::ofstream(path) << old;
    machine.run(create_and_write_four_times);
    ASSERT_TRUE(file_run.handle);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(file_run.writes[i], 3);
      // A run killed here would leave the name as it was: the bytes go to a file beside it.
      EXPECT_EQ(file_run.name_held[i], old) << "after write " << i + 1;
      EXPECT_EQ(file_run.names[i], existing ? 2u : 1u) << "after write " << i + 1;
    }
    EXPECT_TRUE(file_run.closed);
    EXPECT_EQ(directory_listing(machine.directory()),
              (std::map<std::string, std::string>{{out_name, "abcabcabcabc"}}));
    EXPECT_FALSE(fs::exists(machine.directory().parent_path() / "OUT\u2500.TXT"));
  }
}

TEST(DosFiles, InjectedFailuresLeaveNoPartialFileAndSayWhy) {
  struct Case {
    const char* what;
    std::function<void(pc::HeadlessMachine&)> prepare;
    std::optional<uint16_t> writes[4];
    bool created, closed;
    std::string failure;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "third write fails", .prepare = [](pc::HeadlessMachine& m) { m.fail_write_number(3); },
       .writes = {3, 3, std::nullopt, 3}, .created = true, .closed = false,
       .failure = "cannot write " + out_name + ": " + std::strerror(ENOSPC)},
      {.what = "close fails", .prepare = [](pc::HeadlessMachine& m) { m.fail_close(); },
       .writes = {3, 3, 3, 3}, .created = true, .closed = false,
       .failure = "cannot write " + out_name + ": " + std::strerror(EIO)},
      {.what = "create fails", .prepare = [](pc::HeadlessMachine& m) { m.fail_create(); },
       .writes = {}, .created = false, .closed = false,
       .failure = "cannot create " + out_name + ": " + std::strerror(EACCES)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool existing : {true, false}) {
      pc::HeadlessMachine machine;
      const std::map<std::string, std::string> before =
          existing ? std::map<std::string, std::string>{{out_name, "the older one"}}
                   : std::map<std::string, std::string>{};
      for (const auto& [name, content] : before)
        std::ofstream(machine.directory() / name) << content;
      c.prepare(machine);
      machine.run(create_and_write_four_times);
      EXPECT_EQ(file_run.handle.has_value(), c.created);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(file_run.writes[i], c.writes[i]) << "write " << i + 1;
      EXPECT_EQ(file_run.closed, c.closed);
      // Nothing of the new file is left, and the name keeps what it held.
      EXPECT_EQ(directory_listing(machine.directory()), before);
      EXPECT_EQ(machine.machine().dos_files().failure(), c.failure);
    }
  }
}

// A name that is a link must not write where the link points: not over its target, nor a
// new file where a dangling link points, both outside the current directory.
TEST(DosFiles, ASymbolicLinkIsNeverFollowed) {
  char outside_pattern[] = "/tmp/quarn-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside_pattern), nullptr);
  const fs::path outside = outside_pattern;
  std::ofstream(outside / "target.txt") << "not yours";
  fs::create_directory(outside / "folder");
  struct Case {
    const char* what;
    fs::path target;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "a link to a file", .target = outside / "target.txt"},
      {.what = "a dangling link", .target = outside / "made.txt"},
      {.what = "a link to a directory", .target = outside / "folder"},
      {.what = "a link to itself", .target = out_name},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::HeadlessMachine machine;
    fs::create_symlink(c.target, machine.directory() / out_name);
    machine.run(create_and_write_four_times);
    EXPECT_FALSE(file_run.handle.has_value());
    EXPECT_EQ(machine.machine().dos_files().failure(),
              "cannot create " + out_name + ": a symbolic link, which is never followed");
    EXPECT_TRUE(fs::is_symlink(machine.directory() / out_name));
    EXPECT_EQ(fs::read_symlink(machine.directory() / out_name), c.target);
    EXPECT_EQ(std::distance(fs::directory_iterator(machine.directory()), fs::directory_iterator()),
              1);
  }
  EXPECT_EQ(read_file(outside / "target.txt"), "not yours");
  EXPECT_FALSE(fs::exists(outside / "made.txt"));
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
  fs::remove_all(outside);
}

// A name that is one of several hard links is replaced by a new file: the other names, here
// or anywhere else, keep their content.
TEST(DosFiles, AHardLinkedNameIsReplacedAndTheOtherNamesKeepTheirContent) {
  char outside_pattern[] = "/tmp/quarn-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside_pattern), nullptr);
  const fs::path outside = outside_pattern;
  pc::HeadlessMachine machine;
  const fs::path inside = machine.directory() / "SAME.TXT";
  std::ofstream(outside / "original.txt") << "the original";
  fs::create_hard_link(outside / "original.txt", machine.directory() / out_name);
  fs::create_hard_link(outside / "original.txt", inside);
  machine.run(create_and_write_four_times);
  EXPECT_TRUE(file_run.closed);
  EXPECT_EQ(read_file(machine.directory() / out_name), "abcabcabcabc");
  EXPECT_EQ(fs::hard_link_count(machine.directory() / out_name), 1u);
  EXPECT_EQ(read_file(outside / "original.txt"), "the original");
  EXPECT_EQ(read_file(inside), "the original");
  EXPECT_EQ(fs::hard_link_count(inside), 2u);
  fs::remove_all(outside);
}

// The new file has the mode the replaced one had (cutting it to length 0 kept it); a new
// name gets 0644 less the umask.
TEST(DosFiles, TheReplacingFileKeepsTheOldOnesMode) {
  const mode_t mask = umask(022);
  for (const fs::perms old : {fs::perms(0600), fs::perms(0664), fs::perms(0640)}) {
    pc::HeadlessMachine machine;
    std::ofstream(machine.directory() / out_name) << "old";
    fs::permissions(machine.directory() / out_name, old);
    machine.run(create_and_write_four_times);
    EXPECT_TRUE(file_run.closed);
    EXPECT_EQ(fs::status(machine.directory() / out_name).permissions(), old);
  }
  pc::HeadlessMachine machine;
  machine.run(create_and_write_four_times);
  EXPECT_EQ(fs::status(machine.directory() / out_name).permissions(), fs::perms(0644));
  umask(mask);
}

TEST(DosFiles, RefusesDirectoriesOtherFilesAndUnknownHandles) {
  pc::HeadlessMachine machine;
  fs::create_directory(machine.directory() / "SUB");
  ASSERT_EQ(mkfifo((machine.directory() / "PIPE").c_str(), 0644), 0);
  static std::optional<pc::FileHandle> on_directory, on_fifo;
  static std::string directory_failure;
  static bool closed_unknown = true;
  static std::optional<uint16_t> wrote_unknown;
  machine.run([] {
    on_directory = pc::dos_create("SUB", 0);
    directory_failure = pc::current_machine().dos_files().failure();
    on_fifo = pc::dos_create("PIPE", 0);
    closed_unknown = pc::dos_close(7);
    wrote_unknown = pc::dos_write(1, "x", 1);
    pc::dos_terminate(0);
  });
  EXPECT_EQ(on_directory, std::nullopt);
  // The name and the system's reason, for the person at the terminal.
  EXPECT_EQ(directory_failure, "cannot create SUB: " + std::string(std::strerror(EISDIR)));
  EXPECT_EQ(on_fifo, std::nullopt);
  EXPECT_EQ(machine.machine().dos_files().failure(), "cannot create PIPE: not a regular file");
  // A file it may not write is not replaced either (root may write any).
  if (geteuid() != 0) {
    std::ofstream(machine.directory() / "RO.TXT") << "read only";
    fs::permissions(machine.directory() / "RO.TXT", fs::perms(0444));
    machine.run([] {
      on_fifo = pc::dos_create("RO.TXT", 0);
      pc::dos_terminate(0);
    });
    EXPECT_EQ(on_fifo, std::nullopt);
    EXPECT_EQ(machine.machine().dos_files().failure(),
              "cannot create RO.TXT: " + std::string(std::strerror(EACCES)));
    EXPECT_EQ(read_file(machine.directory() / "RO.TXT"), "read only");
  }
  machine.run([] {
    if (const auto handle = pc::dos_create("A.TXT", 0)) pc::dos_close(*handle);
    pc::dos_terminate(0);
  });
  EXPECT_EQ(machine.machine().dos_files().failure(), "") << "a create that works clears it";
  EXPECT_FALSE(closed_unknown);
  EXPECT_EQ(wrote_unknown, std::nullopt);
}

// DOS closes what a process left open; a file left open was not finished, so nothing of it
// stays, and every descriptor is given back.
TEST(DosFiles, HandlesLeftOpenAreClosedAtTerminateAndTheirFilesRemoved) {
  const int before = open_descriptors();
  pc::HeadlessMachine machine;
  std::ofstream(machine.directory() / "B.TXT") << "kept";
  const int code = machine.run([] {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      const auto handle = pc::dos_create(name, 0);
      if (handle) pc::dos_write(*handle, name, 5);
    }
    pc::dos_terminate(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(machine.machine().dos_files().open_count(), 0);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(directory_listing(machine.directory()),
            (std::map<std::string, std::string>{{"B.TXT", "kept"}}));
}

}  // namespace
