// DOS file handles (INT 21h functions 3Ch create, 40h write, 3Eh close) on Linux files in the
// current directory. Names are CP437 and become UTF-8; a name can never reach outside the
// current directory. A file is written under a temporary name beside its own and renamed into
// place at its close, so that its name only ever holds a whole file. Failures can be
// injected, for tests of the program's failure paths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc.hpp"

namespace pc {

// The Linux name for a NUL-terminated DOS name, or nothing if it is empty or over-long.
std::optional<std::string> dos_name_to_linux(const char* dos_name);

class DosFiles {
 public:
  static constexpr int max_open = 15;
  static constexpr FileHandle first_handle = 5;  // 0-4 are DOS's standard devices

  DosFiles() = default;
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Refuses a name that is a symbolic link (never followed), a directory or anything else
  // but a regular file, and a regular file it may not write. An existing file of the name
  // keeps its content, and its other names theirs, until the new one replaces it at close.
  std::optional<FileHandle> create(const char* dos_name);
  // After a write that failed, the handle's file is no whole file: its close removes it.
  std::optional<uint16_t> write(FileHandle handle, const void* data, uint16_t count);
  // Puts the file in place under its name; false, with the file removed, when it cannot be
  // made complete on disk or a write to it had failed.
  bool close(FileHandle handle);
  // DOS closes what a process left open when it terminates. Files left open were not
  // finished: they are removed and their names keep what they held.
  void close_all();
  int open_count() const;

  // Why the last create, write or close failed, for the person at the terminal: the file's
  // name and the system's reason ("cannot create NJ──APP.TXT: Permission denied", "cannot
  // write NJ──APP.TXT: No space left on device"). Empty after a create that worked. DOS
  // itself has only an error number for the program.
  const std::string& failure() const { return failure_; }

  // Failure injection: the n-th write call from now (1 = the next) fails, as on a full disk;
  // every create fails.
  void fail_write_number(int n) { failing_write_ = write_calls_ + n; }
  void fail_create(bool fail = true) { failing_create_ = fail; }
  // The n-th write call from now takes only half its bytes and reports that count (a disk
  // that fills up mid-write); every close reports a failure, as of a disk that cannot keep
  // the file (the file is closed and removed all the same).
  void short_write_number(int n) { short_write_ = write_calls_ + n; }
  void fail_close(bool fail = true) { failing_close_ = fail; }

 private:
  struct OpenFile {
    int fd = -1;
    std::string name;       // the file's own name
    std::string temporary;  // the name it is written under until its close
    bool failed = false;    // a write to it failed
  };

  OpenFile* slot(FileHandle handle);
  void fail(const char* what, const std::string& name, const std::string& reason);
  static void discard(OpenFile& file);

  std::array<OpenFile, max_open> files_{};
  long write_calls_ = 0;
  long failing_write_ = -1;
  bool failing_create_ = false;
  long short_write_ = -1;
  bool failing_close_ = false;
  std::string failure_;
};

}  // namespace pc
