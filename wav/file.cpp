// SPDX-License-Identifier: MIT
#include "wav/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace wav {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

FileStatus StatusOf(const struct stat& info) {
  return {.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          .regular = S_ISREG(info.st_mode),
          .length = info.st_size};
}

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

std::error_code File::OpenForReading(const std::string& path, File& file, FileStatus& status) {
  if (auto error = Open(path, O_RDONLY, file, status)) return error;
  if (!status.regular) {
    file.Close();
    return std::make_error_code(std::errc::invalid_argument);
  }
  return {};
}

std::error_code File::OpenOrCreateForWriting(const std::string& path, File& file, bool& created, FileStatus& status) {
  // O_EXCL never follows a link, dangling or not, and tells a new file from
  // an old one without a gap between a check and the open.
  created = false;
  auto error = Open(path, O_WRONLY | O_CREAT | O_EXCL, file, status);
  if (error != std::errc::file_exists) {
    created = !error;
    return error;
  }
  return Open(path, O_WRONLY | O_NOFOLLOW, file, status);
}

std::error_code File::OpenForWriting(const std::string& path, File& file) {
  FileStatus status;
  return Open(path, O_WRONLY | O_NOFOLLOW, file, status);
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
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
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

}  // namespace wav
