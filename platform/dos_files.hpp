// DOS file handles (INT 21h functions 3Ch create, 40h write, 3Eh close) on Linux files in the
// current directory. Names are CP437 and become UTF-8; a name can never reach outside the
// current directory. Failures can be injected, for tests of the program's failure paths.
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

  std::optional<FileHandle> create(const char* dos_name);
  // Why the last create failed, for the person at the terminal: the file's name and the
  // system's reason ("cannot create NJ──APP.TXT: Permission denied"). Empty after a create
  // that worked. DOS itself has only an error number for the program.
  const std::string& create_failure() const { return create_failure_; }
  std::optional<uint16_t> write(FileHandle handle, const void* data, uint16_t count);
  bool close(FileHandle handle);
  // DOS closes what a process left open when it terminates.
  void close_all();
  int open_count() const;

  // Failure injection: the n-th write call from now (1 = the next) fails; every create fails.
  void fail_write_number(int n) { failing_write_ = write_calls_ + n; }
  void fail_create(bool fail = true) { failing_create_ = fail; }
  // The n-th write call from now takes only half its bytes and reports that count (a disk
  // that fills up mid-write); every close reports a failure (the file is still closed).
  void short_write_number(int n) { short_write_ = write_calls_ + n; }
  void fail_close(bool fail = true) { failing_close_ = fail; }

 private:
  int* slot(FileHandle handle);

  std::array<int, max_open> descriptors_ = [] {
    std::array<int, max_open> none{};
    none.fill(-1);
    return none;
  }();
  long write_calls_ = 0;
  long failing_write_ = -1;
  bool failing_create_ = false;
  long short_write_ = -1;
  bool failing_close_ = false;
  std::string create_failure_;
};

}  // namespace pc
