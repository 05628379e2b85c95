// DOS create, write and close on Linux files: name conversion and its safety rule,
// truncation, every byte written, failure injection, and handles closed at terminate.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/dos_files.hpp"
#include "platform/headless.hpp"
#include "platform/pc.hpp"
#include "tests/support/read_file.hpp"

namespace {

using test_support::read_file;

// Runs small DOS programs on a headless machine, then inspects from outside what they left in its
// directory. The programs capture nothing, so they pass results out through file-scope or static
// variables, which the tests read once the run has ended. A name goes through the conversion to a
// Linux name before a file is created, which is why the tests look for ".._OUT─.TXT" after asking
// for "../OUT─.TXT". Descriptor leaks are found by counting the entries of /proc/self/fd; the
// listing's own descriptor is in both counts and cancels out.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(DosFileNames, BecomeUtf8AndStayInTheCurrentDirectory) {
  struct Case {
    const char* dos;
    std::optional<std::string> linux_name;
  };
  // Bytes from 0x80 up are code page 437, so 0xC4 becomes U+2500. Each slash or backslash turns
  // into an underscore, which leaves "../x" as the plain name ".._x". An empty name and a bare
  // ".." have no separator to replace and are refused outright.
  const Case cases[] = {
      {.dos = "NJ\xC4\xC4" "APP.TXT", .linux_name = "NJ\u2500\u2500APP.TXT"},
      {.dos = "\xC4\xC4\xC4\xC4" "APP.TXT", .linux_name = "\u2500\u2500\u2500\u2500APP.TXT"},
      {.dos = "\x81\xB0\xE1", .linux_name = "\u00FC\u2591\u00DF"},
      {.dos = "../x", .linux_name = ".._x"},
      {.dos = "/ab", .linux_name = "_ab"},
      {.dos = "..\\", .linux_name = ".._"},
      {.dos = "a\\b/c", .linux_name = "a_b_c"},
      {.dos = "", .linux_name = std::nullopt},
      {.dos = "..", .linux_name = std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::dos_name_to_linux(c.dos), c.linux_name) << c.dos;
  EXPECT_EQ(pc::dos_name_to_linux(std::string(200, 'A').c_str()), std::nullopt);
}

struct FileRun {
  std::optional<pc::FileHandle> handle;
  std::optional<uint16_t> writes[4];
  bool closed = false;
};
FileRun file_run;

void create_and_write_four_times() {
  // Clears the previous run's results, so after a failed create the writes stay empty and closed
  // stays false.
  file_run = {};
  file_run.handle = pc::dos_create("../OUT\xC4.TXT", 0);
  if (file_run.handle) {
    for (auto& result : file_run.writes) result = pc::dos_write(*file_run.handle, "abc", 3);
    file_run.closed = pc::dos_close(*file_run.handle);
  }
  pc::dos_terminate(0);
}

TEST(DosFiles, CreateTruncatesAndWritesAppendEveryByte) {
  pc::HeadlessMachine machine;
  const auto path = machine.directory() / ".._OUT\u2500.TXT";
  // The temporary stream closes at the end of this statement, so the 32 old bytes are on disk
  // before the run. They outnumber the 12 new ones: without truncation a tail would remain.
  std::ofstream(path) << "an older and much longer content";
  machine.run(create_and_write_four_times);
  ASSERT_TRUE(file_run.handle);
  for (const auto& result : file_run.writes) EXPECT_EQ(result, 3);
  EXPECT_TRUE(file_run.closed);
  EXPECT_EQ(read_file(path), "abcabcabcabc");
  EXPECT_FALSE(std::filesystem::exists(machine.directory().parent_path() / "OUT\u2500.TXT"));
}

TEST(DosFiles, InjectedFailures) {
  {
    pc::HeadlessMachine machine;
    // Writes count from 1, and only the third fails. The fourth still succeeds on the same handle,
    // leaving 3 × 3 = 9 bytes.
    machine.fail_write_number(3);
    machine.run(create_and_write_four_times);
    EXPECT_EQ(file_run.writes[0], 3);
    EXPECT_EQ(file_run.writes[1], 3);
    EXPECT_EQ(file_run.writes[2], std::nullopt);
    EXPECT_EQ(file_run.writes[3], 3);
    EXPECT_EQ(read_file(machine.directory() / ".._OUT\u2500.TXT"), "abcabcabc");
  }
  {
    pc::HeadlessMachine machine;
    machine.fail_create();
    machine.run(create_and_write_four_times);
    EXPECT_FALSE(file_run.handle);
    EXPECT_TRUE(std::filesystem::is_empty(machine.directory()));
    EXPECT_EQ(machine.machine().dos_files().create_failure(),
              "cannot create .._OUT\u2500.TXT: " + std::string(std::strerror(EACCES)));
  }
}

TEST(DosFiles, RefusesDirectoriesAndUnknownHandles) {
  pc::HeadlessMachine machine;
  std::filesystem::create_directory(machine.directory() / "SUB");
  static std::optional<pc::FileHandle> on_directory;
  // Starts true so that the false expected below must come from the close call.
  static bool closed_unknown = true;
  static std::optional<uint16_t> wrote_unknown;
  machine.run([] {
    on_directory = pc::dos_create("SUB", 0);
    closed_unknown = pc::dos_close(7);
    wrote_unknown = pc::dos_write(1, "x", 1);
    pc::dos_terminate(0);
  });
  EXPECT_EQ(on_directory, std::nullopt);
  // The name and the system's reason, for the person at the terminal.
  EXPECT_EQ(machine.machine().dos_files().create_failure(),
            "cannot create SUB: " + std::string(std::strerror(EISDIR)));
  machine.run([] {
    pc::dos_create("A.TXT", 0);
    pc::dos_terminate(0);
  });
  EXPECT_EQ(machine.machine().dos_files().create_failure(), "") << "a create that works clears it";
  EXPECT_FALSE(closed_unknown);
  EXPECT_EQ(wrote_unknown, std::nullopt);
}

TEST(DosFiles, HandlesLeftOpenAreClosedAtTerminate) {
  // Counted before the machine exists and again while it is still alive, so the closing must come
  // from the terminate and not from the machine's destructor.
  const int before = open_descriptors();
  pc::HeadlessMachine machine;
  const int code = machine.run([] {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      const auto handle = pc::dos_create(name, 0);
      // Five bytes are the name without its terminator. Each file holds its own name, so a mix-up
      // between handles would show.
      if (handle) pc::dos_write(*handle, name, 5);
    }
    pc::dos_terminate(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(machine.machine().dos_files().open_count(), 0);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(read_file(machine.directory() / "B.TXT"), "B.TXT");
}

}  // namespace
