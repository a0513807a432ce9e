// SPDX-License-Identifier: MIT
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

/// What the system tells of a file: which one it is, whether it is a regular
/// file, and its length as the file system reports it.
struct FileStatus {
  FileIdentity identity;
  bool regular = false;
  std::int64_t length = 0;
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

  /// Opens an existing regular file for reading only, and tells its status.
  /// A directory, FIFO, device or socket is refused, and opening one never
  /// blocks.
  static std::error_code OpenForReading(const std::string& path, File& file, FileStatus& status);

  /// Opens a file for writing, creating it when missing, keeping the content
  /// of one that exists; `created` tells which. A symbolic link at the path
  /// is never followed: it fails with ELOOP, a dangling one too. A FIFO
  /// without a reader is refused instead of waited for. Tells the status of
  /// what it opened.
  static std::error_code OpenOrCreateForWriting(const std::string& path, File& file, bool& created, FileStatus& status);

  /// Opens an existing file for writing without shortening it. A symbolic
  /// link at the path is never followed: it fails with ELOOP.
  static std::error_code OpenForWriting(const std::string& path, File& file);

  int Descriptor() const { return fd_; }

  std::error_code Status(FileStatus& status) const;
  std::error_code Truncate(std::int64_t length);

  /// Reads up to bytes.size() bytes at the offset; fewer only at the end of
  /// the file. `got` tells how many arrived.
  std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) const;

  /// Writes all the bytes at the offset.
  std::error_code WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);

  /// Waits until the file's data has reached the storage device. A write
  /// error that the kernel found only on writing it back shows here.
  std::error_code SyncData();

  /// Closes the file and reports what the system said. Closing a closed file
  /// does nothing.
  std::error_code Close();

 private:
  static std::error_code Open(const std::string& path, int flags, File& file, FileStatus& status);

  int fd_ = -1;
};

/// Whether a question about a path is about a symbolic link at its end or
/// about the file that the link leads to.
enum class FinalLink { kExamine, kFollow };

/// The status of what a path names. With FinalLink::kExamine a link at the
/// path's end is itself the answer.
std::error_code StatusOfEntry(const std::string& path, FinalLink link, FileStatus& status);

}  // namespace wav
