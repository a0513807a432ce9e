#include "wav/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace wav {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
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

std::error_code File::Open(const std::string& path, int flags, File& file) {
  file.Close();
  // O_NONBLOCK keeps open() from waiting on a FIFO or a device; it means
  // nothing for a regular file, and is cleared again before any I/O.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return LastError();
  file.fd_ = fd;
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    const auto error = LastError();
    file.Close();
    return error;
  }
  return {};
}

std::error_code File::OpenForReading(const std::string& path, File& file) {
  if (auto error = Open(path, O_RDONLY, file)) return error;
  bool regular = false;
  if (auto error = file.IsRegular(regular)) {
    file.Close();
    return error;
  }
  if (!regular) {
    file.Close();
    return std::make_error_code(std::errc::invalid_argument);
  }
  return {};
}

std::error_code File::OpenOrCreateForWriting(const std::string& path, File& file) {
  return Open(path, O_WRONLY | O_CREAT, file);
}

std::error_code File::OpenForWriting(const std::string& path, File& file) { return Open(path, O_WRONLY, file); }

std::error_code File::Identity(FileIdentity& identity) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return LastError();
  identity = IdentityOf(info);
  return {};
}

std::error_code File::IsRegular(bool& regular) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return LastError();
  regular = S_ISREG(info.st_mode);
  return {};
}

std::error_code File::Length(std::int64_t& length) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return LastError();
  length = info.st_size;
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

std::error_code File::Close() {
  if (fd_ < 0) return {};
  // On Linux the descriptor is gone after close() whatever it returns, so it
  // is never closed twice; EINTR still means the data may not have arrived.
  const int result = ::close(std::exchange(fd_, -1));
  if (result != 0) return LastError();
  return {};
}

std::error_code IdentityOfEntry(const std::string& path, FileIdentity& identity, bool& regular) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return LastError();
  identity = IdentityOf(info);
  regular = S_ISREG(info.st_mode);
  return {};
}

}  // namespace wav
