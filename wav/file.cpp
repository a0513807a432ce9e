// SPDX-License-Identifier: MIT
#include "wav/file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

namespace wav {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// The reason for a FIFO, a socket or a device, which the system would open
// but the commands do not read.
class NotRegularCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "wav::file"; }
  std::string message(int) const override { return "Not a regular file"; }
};

FileStatus StatusOf(const struct stat& info) {
  return {.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          .regular = S_ISREG(info.st_mode),
          .directory = S_ISDIR(info.st_mode),
          .link = S_ISLNK(info.st_mode),
          .permissions = info.st_mode & 0777U,
          .length = info.st_size};
}

// The path under which the process reaches its own open descriptor.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { Close(); }

std::error_code File::Open(const std::string& path, int flags, File& file, FileStatus& status) {
  file.Close();
  // O_NONBLOCK keeps open() from waiting on a FIFO or a device; it means
  // nothing for a regular file, and is cleared again before any I/O.
  // F_SETFL changes only the status flags among those given, so the flags of
  // the open serve without asking for them again.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return LastError();
  file.fd_ = fd;
  std::error_code error;
  if (::fcntl(fd, F_SETFL, flags) < 0) error = LastError();
  if (!error) error = file.Status(status);
  if (error) file.Close();
  return error;
}

std::error_code File::OpenForUpdate(const std::string& path, File& file, FileStatus& status) {
  return Open(path, O_RDWR, file, status);
}

std::error_code File::OpenForReading(const std::string& path, File& file, FileStatus& status) {
  if (auto error = Open(path, O_RDONLY, file, status)) return error;
  if (!status.regular) {
    struct stat info {};
    const bool directory = ::fstat(file.fd_, &info) == 0 && S_ISDIR(info.st_mode);
    file.Close();
    if (directory) return {EISDIR, std::system_category()};
    static const NotRegularCategory notRegular;
    return {1, notRegular};
  }
  return {};
}

std::error_code File::OpenForWriting(const std::string& path, File& file, FileStatus& status) {
  return Open(path, O_WRONLY | O_NOFOLLOW, file, status);
}

std::error_code File::OpenForWriting(const std::string& path, File& file) {
  FileStatus status;
  return OpenForWriting(path, file, status);
}

std::error_code File::Status(FileStatus& status) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return LastError();
  status = StatusOf(info);
  return {};
}

std::error_code File::Truncate(std::int64_t length) {
  if (::ftruncate(fd_, length) != 0) return LastError();
  return {};
}

std::error_code File::SetPermissions(unsigned permissions) {
  if (::fchmod(fd_, permissions & 0777U) != 0) return LastError();
  return {};
}

std::error_code File::ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) const {
  got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, offset + static_cast<std::int64_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  bool inOrder = false;
  while (done < bytes.size()) {
    const std::uint8_t* from = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    const ssize_t n =
        inOrder ? ::write(fd_, from, left) : ::pwrite(fd_, from, left, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A FIFO or a terminal has no offsets: it takes its bytes in order.
      if (errno == ESPIPE && !inOrder) {
        inOrder = true;
        continue;
      }
      return LastError();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::SyncData() {
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return LastError();
  }
  return {};
}

std::error_code File::Close() {
  if (fd_ < 0) return {};
  // On Linux the descriptor is gone after close() whatever it returns, so it
  // is never closed twice; EINTR still means the data may not have arrived.
  const int result = ::close(std::exchange(fd_, -1));
  if (result != 0) return LastError();
  return {};
}

std::error_code StatusOfEntry(const std::string& path, FinalLink link, FileStatus& status) {
  struct stat info {};
  const int result = link == FinalLink::kFollow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) return LastError();
  status = StatusOf(info);
  return {};
}

Directory::Directory(Directory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), searchOnly_(std::exchange(other.searchOnly_, false)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    searchOnly_ = std::exchange(other.searchOnly_, false);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code Directory::Open(const std::string& path, Directory& directory) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be searched but not read (mode 0333) still takes
  // new names through a descriptor that only finds its way there.
  const bool searchOnly = fd < 0 && errno == EACCES;
  if (searchOnly) fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  directory = Directory();
  directory.fd_ = fd;
  directory.searchOnly_ = searchOnly;
  return {};
}

std::error_code Directory::StatusOf(const std::string& name, FileStatus& status) const {
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  status = wav::StatusOf(info);
  return {};
}

std::error_code Directory::CreateUnnamed(File& file) const {
  file.Close();
  const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A kernel that does not know O_TMPFILE reads it as O_DIRECTORY.
    if (errno == EISDIR || errno == EINVAL) return std::make_error_code(std::errc::operation_not_supported);
    return LastError();
  }
  file.fd_ = fd;
  // Link() names the file through /proc; without it the file could never
  // get a name, so another way must be taken before anything is written.
  if (::access(DescriptorPath(fd).c_str(), F_OK) != 0) {
    file.Close();
    return std::make_error_code(std::errc::operation_not_supported);
  }
  return {};
}

// Makes names of the form prefix + 12 random letters and hands each to
// `make`, until one is free: `make` answers EEXIST for a name that is taken.
template <typename Make>
std::error_code WithUniqueName(const std::string& prefix, std::string& name, Make make) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, 12> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return LastError();
    name = prefix;
    for (const unsigned char byte : random) name += kLetters[byte % kLetters.size()];
    if (const std::error_code error = make(name); error != std::errc::file_exists) return error;
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code Directory::CreateUnique(const std::string& prefix, File& file, std::string& name) const {
  file.Close();
  return WithUniqueName(prefix, name, [&](const std::string& candidate) -> std::error_code {
    const int fd = ::openat(fd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    file.fd_ = fd;
    return {};
  });
}

std::error_code Directory::Link(const File& file, const std::string& name) const {
  if (::linkat(AT_FDCWD, DescriptorPath(file.Descriptor()).c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return LastError();
  }
  return {};
}

std::error_code Directory::LinkUnique(const File& file, const std::string& prefix, std::string& name) const {
  return WithUniqueName(prefix, name, [&](const std::string& candidate) { return Link(file, candidate); });
}

std::error_code Directory::Rename(const std::string& from, const std::string& to) const {
  if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) return LastError();
  return {};
}

std::error_code Directory::Remove(const std::string& name) const {
  if (::unlinkat(fd_, name.c_str(), 0) != 0) return LastError();
  return {};
}

std::error_code Directory::Sync(const File& member) const {
  if (searchOnly_) {
    // A descriptor that only finds the directory cannot be synced.
    if (::syncfs(member.Descriptor()) != 0) return LastError();
    return {};
  }
  while (::fsync(fd_) != 0) {
    // A file system that cannot sync a directory keeps its entries by its
    // own rules; there is nothing more to wait for.
    if (errno == EINVAL) return {};
    if (errno != EINTR) return LastError();
  }
  return {};
}

}  // namespace wav
