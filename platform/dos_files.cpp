// DOS file handles over POSIX file descriptors. A created file is written under a hidden
// temporary name in the same directory and renamed over its own name at its close: a run
// killed between two writes, or a write that fails, leaves the name as it was.
#include "platform/dos_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/cp437.hpp"

namespace pc {

namespace {

constexpr std::size_t max_name_bytes = 127;  // DOS path limit, less the NUL

// A fresh hidden name beside `name` for the file while it is written. The program's own
// names never begin with '.', so it cannot be one of them.
std::string temporary_name(const std::string& name) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += letters[random() % (sizeof letters - 1)];
  return "." + name + ".part-" + suffix;
}

}  // namespace

std::optional<std::string> dos_name_to_linux(const char* dos_name) {
  const std::size_t length = strnlen(dos_name, max_name_bytes + 1);
  if (length == 0 || length > max_name_bytes) return std::nullopt;
  std::string name = cp437_to_utf8(std::string_view(dos_name, length));
  // Safety: the file is always made in the current directory. A '/' (Linux) or '\' (DOS)
  // would name another directory ("../x", "/etc/x", "..\x"), so each becomes '_'. A leading
  // '.' would hide the file from the person who must send it (and makes "." and ".." no
  // names of directories either), so it becomes '_' too.
  for (char& ch : name) {
    if (ch == '/' || ch == '\\') ch = '_';
  }
  if (name[0] == '.') name[0] = '_';
  return name;
}

DosFiles::~DosFiles() { close_all(); }

DosFiles::OpenFile* DosFiles::slot(FileHandle handle) {
  if (handle < first_handle || handle >= first_handle + max_open) return nullptr;
  OpenFile* file = &files_[handle - first_handle];
  return file->fd >= 0 ? file : nullptr;
}

void DosFiles::fail(const char* what, const std::string& name, const std::string& reason) {
  failure_ = std::string("cannot ") + what + " " + name + ": " + reason;
}

void DosFiles::discard(OpenFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  ::unlink(file.temporary.c_str());
  file = {};
}

std::optional<FileHandle> DosFiles::create(const char* dos_name) {
  failure_.clear();
  const auto name = dos_name_to_linux(dos_name);
  const auto refused = [&](const std::string& reason) -> std::optional<FileHandle> {
    fail("create", name ? *name : cp437_to_utf8(dos_name), reason);
    return std::nullopt;
  };
  if (failing_create_) return refused(std::strerror(EACCES));  // as an unwritable directory
  if (!name) return refused("not a file name");
  OpenFile* file = nullptr;
  for (OpenFile& f : files_) {
    if (f.fd < 0) {
      file = &f;
      break;
    }
  }
  if (file == nullptr) return refused(std::strerror(EMFILE));  // DOS: too many open files

  // What the name holds now, looked at without following a link. The new file gets the
  // mode of the one it replaces, as cutting that one to length 0 would have left it.
  mode_t mode = 0644;
  bool keep_mode = false;
  struct stat existing {};
  if (::lstat(name->c_str(), &existing) == 0) {
    if (S_ISLNK(existing.st_mode)) return refused("a symbolic link, which is never followed");
    if (S_ISDIR(existing.st_mode)) return refused(std::strerror(EISDIR));
    if (!S_ISREG(existing.st_mode)) return refused("not a regular file");
    // Replacing a file needs what cutting it to length 0 needed: one it may not write (read
    // only, say) stays as it is. O_NONBLOCK and O_NOCTTY in case it was swapped meanwhile.
    const int check =
        ::open(name->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (check < 0) return refused(std::strerror(errno));
    ::close(check);
    mode = existing.st_mode & 0777;
    keep_mode = true;
  } else if (errno != ENOENT) {
    return refused(std::strerror(errno));
  }

  // Created exclusively: never a file or link that is there already.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(*name);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return refused(std::strerror(errno));
  if (keep_mode)
    ::fchmod(fd, mode);  // past the umask; where the file system has no modes, as it is
  *file = {.fd = fd, .name = *name, .temporary = std::move(temporary)};
  return static_cast<FileHandle>(first_handle + (file - files_.data()));
}

std::optional<uint16_t> DosFiles::write(FileHandle handle, const void* data, uint16_t count) {
  ++write_calls_;
  OpenFile* file = slot(handle);
  if (file == nullptr) return std::nullopt;
  const auto failed = [&](int error) -> std::optional<uint16_t> {
    file->failed = true;
    fail("write", file->name, error != 0 ? std::strerror(error) : "the disk took no more bytes");
    return std::nullopt;
  };
  if (write_calls_ == failing_write_) return failed(ENOSPC);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (write_calls_ == short_write_) count /= 2;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(file->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(n < 0 ? errno : 0);
    done += static_cast<std::size_t>(n);
  }
  return count;
}

bool DosFiles::close(FileHandle handle) {
  OpenFile* file = slot(handle);
  if (file == nullptr) return false;
  // Complete on disk before it takes the name: a crash after the rename must not leave the
  // name holding a file whose bytes never arrived.
  bool whole = !file->failed;
  const auto failed = [&](int error) {
    fail("write", file->name, std::strerror(error));
    whole = false;
  };
  if (whole && failing_close_) failed(EIO);
  if (whole && ::fsync(file->fd) != 0) failed(errno);
  const int closed = ::close(file->fd);  // not retried on EINTR: the descriptor is gone either way
  file->fd = -1;
  if (whole && closed != 0) failed(errno);
  if (whole && ::rename(file->temporary.c_str(), file->name.c_str()) != 0) failed(errno);
  if (!whole) ::unlink(file->temporary.c_str());
  *file = {};
  return whole;
}

void DosFiles::close_all() {
  for (OpenFile& file : files_) {
    if (file.fd >= 0) discard(file);
  }
}

int DosFiles::open_count() const {
  int n = 0;
  for (const OpenFile& file : files_) n += file.fd >= 0;
  return n;
}

}  // namespace pc
