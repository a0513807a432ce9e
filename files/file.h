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

/// What the system tells of a file: which one it is, what kind, its owner,
/// its permission bits, and its length as the file system reports it.
struct FileStatus {
  FileIdentity identity;
  bool regular = false;
  bool directory = false;
  bool link = false;
  bool fifo = false;         ///< a FIFO or a pipe: read as a stream, of no length known ahead
  unsigned permissions = 0;  ///< the rwx bits of owner, group and others
  std::uint32_t owner = 0;   ///< the owning user's number
  std::uint32_t group = 0;   ///< the owning group's number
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

  /// Opens an existing file for reading and writing, as it is, and tells
  /// the status of what it opened: through a symbolic link at the path, the
  /// file the link leads to. Never blocks, not on a FIFO nor on a device; a
  /// directory fails with EISDIR. Whether it is a regular file is the
  /// caller's to check.
  static std::error_code OpenForUpdate(const std::string& path, File& file, FileStatus& status);

  /// Opens an existing regular file for reading only, and tells its status.
  /// A directory (EISDIR), FIFO, device or socket ("Not a regular file") is
  /// refused, and opening one never blocks.
  static std::error_code OpenForReading(const std::string& path, File& file, FileStatus& status);

  /// Opens an existing regular file, FIFO or pipe for reading only (a pipe
  /// through /dev/stdin or /proc/self/fd), and tells its status; refuses
  /// what OpenForReading refuses besides. The open never blocks; the reads
  /// wait for a FIFO's first writer, as cat does (see Read and AwaitInput).
  static std::error_code OpenForStreaming(const std::string& path, File& file, FileStatus& status);

  /// Opens for reading only what the path names when that is a regular
  /// file: asks first what it names (a symbolic link followed), opens it only
  /// when the answer is a regular file, and then checks that what it opened
  /// is that same file. A FIFO or a device, whose open would act on it (a
  /// FIFO's waiting writer goes on, a tape rewinds), is never opened that way;
  /// only a rename in the instant between the question and the open could
  /// still put one there, and it is then closed unread. It refuses what
  /// OpenForReading refuses, as that does: a directory with EISDIR, anything
  /// else but a regular file with "Not a regular file".
  static std::error_code OpenIfRegular(const std::string& path, File& file, FileStatus& status);

  /// Reads up to bytes.size() bytes from the file's position on, as a pipe
  /// gives them; fewer only at the end. `got` tells how many arrived. A FIFO
  /// whose first writer has not come yet is waited for (AwaitInput) instead
  /// of read as empty: its end is where its writers have gone. A read that
  /// must wait waits as StopWaitsWith set, and fails with ECANCELED when
  /// stopped.
  std::error_code Read(std::span<std::uint8_t> bytes, std::size_t& got) const;

  /// Waits until a read would not wait: until the file holds bytes to read,
  /// or has ended, or until `stopDescriptor` (-1 for none) is readable,
  /// which fails with ECANCELED. A stream has ended once its writers have
  /// gone, but only after one came: Linux tells no hang-up of a FIFO that
  /// no writer has opened since this open, so the wait lasts until one has
  /// come and written, or gone.
  std::error_code AwaitInput(int stopDescriptor) const;
  /// Waits until a write would not wait, or fails (a reader gone), or until
  /// `stopDescriptor` (-1 for none) is readable, which fails with ECANCELED.
  std::error_code AwaitRoom(int stopDescriptor) const;

  /// Makes the reads and writes that could wait for ever (on a FIFO, a
  /// pipe, a terminal or a socket whose other end does nothing) wait in
  /// poll() together with `stopDescriptor` instead, and fail with ECANCELED
  /// once it is readable; -1 makes them wait as the system does. A file of
  /// the process's own open is made non-blocking for it. A duplicated
  /// descriptor, which shares its flags with whoever holds the original (a
  /// shell's standard output), is left as it is: each write waits for room
  /// first and writes at most PIPE_BUF bytes, which a pipe with room takes
  /// without waiting. Files and disks, which never wait for another
  /// program, are left alone.
  std::error_code StopWaitsWith(int stopDescriptor);
  /// The stop descriptor that StopWaitsWith set, or -1.
  int StopDescriptor() const { return stop_; }

  /// A descriptor of its own for what the open `descriptor` leads to (for
  /// standard output), which writes in order from where that descriptor
  /// stands, whatever offsets it is given, and leaves it open when closed.
  static std::error_code Duplicate(int descriptor, File& file, FileStatus& status);

  /// Whether the file takes its bytes in order, where the last write ended.
  bool InOrder() const { return inOrder_; }

  /// Opens an existing file for writing without shortening it. A symbolic
  /// link at the path is never followed: it fails with ELOOP. A FIFO without
  /// a reader is refused instead of waited for. Tells the status of what it
  /// opened.
  static std::error_code OpenForWriting(const std::string& path, File& file, FileStatus& status);

  int Descriptor() const { return fd_; }

  std::error_code Status(FileStatus& status) const;

  /// Gives this file, whose status is `mine`, the owner and the access of
  /// the file `old` at `oldPath`, as far as the process may: the owner and
  /// the group where it may set them (root always, the group for a member
  /// of it), the rwx bits, and every extended attribute, the access ACL
  /// (system.posix_acl_access) among them, except the file capabilities;
  /// and nothing more: an access ACL that the folder's default ACL gave this
  /// file is removed first. What the process may not set is left out
  /// without a word. Never gives
  /// wider access than the old file had: setuid and setgid are not kept, and
  /// an ACL that cannot be set leaves the group only what the ACL gave it.
  std::error_code TakeOwnerAndAccess(const std::string& oldPath, const FileStatus& old, const FileStatus& mine);

  /// Reads up to bytes.size() bytes at the offset; fewer only at the end of
  /// the file. `got` tells how many arrived.
  std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) const;

  /// Writes all the bytes at the offset. A file that cannot seek (a FIFO, a
  /// terminal), or one that writes in order, takes them where the last write
  /// ended, so that its caller writes in order. A write that must wait for
  /// room waits as StopWaitsWith set, and fails with ECANCELED when stopped;
  /// the bytes before it have been written.
  std::error_code WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);

  /// Waits until the file's data has reached the storage device. A write
  /// error that the kernel found only on writing it back shows here.
  std::error_code SyncData();

  /// Closes the file and reports what the system said. Closing a closed file
  /// does nothing.
  std::error_code Close();

 private:
  friend class Directory;
  static std::error_code Open(const std::string& path, int flags, File& file, FileStatus& status);
  // Closes and refuses what is not a regular file (nor, with fifoToo, a FIFO).
  static std::error_code RefuseIrregular(File& file, const FileStatus& status, bool fifoToo);

  // Waits in poll() for `events` on the file, or for the stop descriptor.
  std::error_code Await(short events, int stopDescriptor) const;

  int fd_ = -1;
  bool inOrder_ = false;
  /// A FIFO or a pipe, whose reads may come before its first writer.
  bool stream_ = false;
  /// A descriptor of Duplicate(), whose flags are shared with another.
  bool shared_ = false;
  /// Readable once the writes must stop waiting, or -1.
  int stop_ = -1;
  /// Each write waits for room first, and writes at most PIPE_BUF bytes.
  bool roomFirst_ = false;
};

/// An open directory, in which names are made, replaced and removed
/// relative to the directory itself, whatever becomes of its path meanwhile.
class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  /// Opens the directory at `path`. One that may be searched but not read
  /// is opened all the same, for making and replacing names in it.
  static std::error_code Open(const std::string& path, Directory& directory);

  /// The status of the entry `name`; a symbolic link is itself the answer.
  std::error_code StatusOf(const std::string& name, FileStatus& status) const;
  /// Holds the entry `name` with a descriptor that only keeps it, and tells
  /// its status as StatusOf() does. Opens nothing: a symbolic link is held
  /// itself, a FIFO or a device is not acted on, and no read or write
  /// permission is needed. While it is held, no other file has its identity.
  std::error_code Hold(const std::string& name, File& file, FileStatus& status) const;

  /// A new, empty regular file for writing, and reading back what was
  /// written, that has no name yet, so that
  /// nothing of it stays behind if the process dies; LinkUnique() names it.
  /// Fails with EOPNOTSUPP where the file system cannot make one, or where
  /// the process cannot name it afterwards.
  std::error_code CreateUnnamed(File& file) const;
  /// A new regular file for writing and reading under a name of the form
  /// `prefix` + random letters that no entry had, which it tells.
  std::error_code CreateUnique(const std::string& prefix, File& file, std::string& name) const;
  /// Gives a file made by CreateUnnamed the name; fails with EEXIST when an
  /// entry has it.
  std::error_code Link(const File& file, const std::string& name) const;
  /// Gives a file made by CreateUnnamed a hidden name that starts with
  /// `prefix`, and tells it: one made of `number`, the file's own inode
  /// number, where no entry has it, as no other file can have that number
  /// meanwhile; else one of random letters, as CreateUnique makes.
  std::error_code LinkUnique(const File& file, const std::string& prefix, std::uint64_t number,
                             std::string& name) const;
  /// Moves the entry `from` to `to` in one step, replacing what `to` named.
  std::error_code Rename(const std::string& from, const std::string& to) const;
  /// Moves the entry `from` to `to` only where `to` names nothing, in one
  /// step; fails with EEXIST where it names something, which stays.
  std::error_code RenameNoReplace(const std::string& from, const std::string& to) const;
  /// Swaps the entries `from` and `to` in one step: each then names what
  /// the other named. Fails with ENOENT where either names nothing, and with
  /// EOPNOTSUPP where the file system cannot swap two names.
  std::error_code Exchange(const std::string& from, const std::string& to) const;
  std::error_code Remove(const std::string& name) const;
  /// Waits until the directory's entries have reached the storage device.
  /// A directory that could only be searched is synced with its whole file
  /// system, found through `member`, a file open in it.
  std::error_code Sync(const File& member) const;

 private:
  int fd_ = -1;
  bool searchOnly_ = false;
};

/// Whether a question about a path is about a symbolic link at its end or
/// about the file that the link leads to.
enum class FinalLink { kExamine, kFollow };

/// The status of what a path names. With FinalLink::kExamine a link at the
/// path's end is itself the answer.
std::error_code StatusOfEntry(const std::string& path, FinalLink link, FileStatus& status);

}  // namespace wav
