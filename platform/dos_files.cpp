// DOS file handles over POSIX file descriptors.
#include "platform/dos_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp437.hpp"

namespace pc {

namespace {
constexpr std::size_t max_name_bytes = 127;  // DOS path limit, less the NUL
}

std::optional<std::string> dos_name_to_linux(const char* dos_name) {
  const std::size_t length = strnlen(dos_name, max_name_bytes + 1);
  if (length == 0 || length > max_name_bytes) return std::nullopt;
  std::string name = cp437_to_utf8(std::string_view(dos_name, length));
  // Safety: the file is always made in the current directory. A '/' (Linux) or '\' (DOS)
  // would name another directory ("../x", "/etc/x", "..\x"), so each becomes '_'.
  for (char& ch : name) {
    if (ch == '/' || ch == '\\') ch = '_';
  }
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

DosFiles::~DosFiles() { close_all(); }

int* DosFiles::slot(FileHandle handle) {
  if (handle < first_handle || handle >= first_handle + max_open) return nullptr;
  int* fd = &descriptors_[handle - first_handle];
  return *fd >= 0 ? fd : nullptr;
}

std::optional<FileHandle> DosFiles::create(const char* dos_name) {
  create_failure_.clear();
  const auto name = dos_name_to_linux(dos_name);
  const auto refused = [&](const char* reason) -> std::optional<FileHandle> {
    create_failure_ = "cannot create " + (name ? *name : cp437_to_utf8(dos_name)) + ": " + reason;
    return std::nullopt;
  };
  if (failing_create_) return refused(std::strerror(EACCES));  // as an unwritable directory
  if (!name) return refused("not a file name");
  int free_slot = -1;
  for (int i = 0; i < max_open && free_slot < 0; ++i) {
    if (descriptors_[i] < 0) free_slot = i;
  }
  if (free_slot < 0) return refused(std::strerror(EMFILE));  // DOS: too many open files
  // O_NONBLOCK keeps a FIFO without a reader from hanging the open; it is refused below.
  const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return refused(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refused("not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  descriptors_[free_slot] = fd;
  return static_cast<FileHandle>(first_handle + free_slot);
}

std::optional<uint16_t> DosFiles::write(FileHandle handle, const void* data, uint16_t count) {
  ++write_calls_;
  int* fd = slot(handle);
  if (fd == nullptr || write_calls_ == failing_write_) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (write_calls_ == short_write_) count /= 2;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(*fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return count;
}

bool DosFiles::close(FileHandle handle) {
  int* fd = slot(handle);
  if (fd == nullptr) return false;
  const int result = ::close(*fd);  // not retried on EINTR: the descriptor is gone either way
  *fd = -1;
  return result == 0 && !failing_close_;
}

void DosFiles::close_all() {
  for (int i = 0; i < max_open; ++i) {
    if (descriptors_[i] >= 0) close(static_cast<FileHandle>(first_handle + i));
  }
}

int DosFiles::open_count() const {
  int n = 0;
  for (int fd : descriptors_) n += fd >= 0;
  return n;
}

}  // namespace pc
