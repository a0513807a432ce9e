#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace wav {

/// Identifies a file on the machine, whatever path or link leads to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// An open file. Closes itself when dropped, but a caller that must know
/// whether everything reached the disk calls Close() and checks it.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  /// Opens an existing regular file for reading only. A directory, FIFO,
  /// device or socket is refused, and opening one never blocks.
  static std::error_code OpenForReading(const std::string& path, File& file);

  /// Opens a file for writing, creating it when missing, keeping its content.
  /// A FIFO without a reader is refused instead of waited for.
  static std::error_code OpenOrCreateForWriting(const std::string& path, File& file);

  /// Opens an existing file for writing without shortening it.
  static std::error_code OpenForWriting(const std::string& path, File& file);

  int Descriptor() const { return fd_; }

  std::error_code Identity(FileIdentity& identity) const;
  std::error_code IsRegular(bool& regular) const;
  std::error_code Length(std::int64_t& length) const;
  std::error_code Truncate(std::int64_t length);

  /// Reads up to bytes.size() bytes at the offset; fewer only at the end of
  /// the file. `got` tells how many arrived.
  std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) const;

  /// Writes all the bytes at the offset.
  std::error_code WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);

  /// Closes the file and reports what the system said. Closing a closed file
  /// does nothing.
  std::error_code Close();

 private:
  static std::error_code Open(const std::string& path, int flags, File& file);

  int fd_ = -1;
};

/// The identity of the directory entry that a path names, not following a
/// link, and whether that entry is a regular file.
std::error_code IdentityOfEntry(const std::string& path, FileIdentity& identity, bool& regular);

}  // namespace wav
