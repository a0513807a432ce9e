// SPDX-License-Identifier: MIT
#include "files/file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "files/system_call.h"
#include "text/numbers.h"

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

std::error_code NotRegular() {
  static const NotRegularCategory notRegular;
  return {1, notRegular};
}

FileStatus StatusOf(const struct stat& info) {
  return {.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          .regular = S_ISREG(info.st_mode),
          .directory = S_ISDIR(info.st_mode),
          .link = S_ISLNK(info.st_mode),
          .fifo = S_ISFIFO(info.st_mode),
          .permissions = info.st_mode & 0777U,
          .owner = info.st_uid,
          .group = info.st_gid,
          .length = info.st_size};
}

// An extended attribute of a file: its name and its value as bytes.
struct Attribute {
  std::string name;
  std::string value;
};

// The extended attributes of the file at `path` (a symbolic link there is
// itself asked) that the process may read; none where it may read none.
std::vector<Attribute> AttributesOf(const std::string& path) {
  std::vector<Attribute> attributes;
  std::string names;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = WAV_SYSTEM(llistxattr(path.c_str(), nullptr, 0));
    if (size <= 0) return attributes;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t listed = WAV_SYSTEM(llistxattr(path.c_str(), names.data(), names.size()));
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      break;
    }
    // The list grew between the two questions: ask again.
    if (errno != ERANGE) return attributes;
    names.clear();
  }
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('\0', start);
    std::string name = names.substr(start, end - start);
    start = end == std::string::npos ? names.size() : end + 1;
    const ssize_t size = WAV_SYSTEM(lgetxattr(path.c_str(), name.c_str(), nullptr, 0));
    if (size < 0) continue;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = WAV_SYSTEM(lgetxattr(path.c_str(), name.c_str(), value.data(), value.size()));
    if (got < 0) continue;
    value.resize(static_cast<std::size_t>(got));
    attributes.push_back({std::move(name), std::move(value)});
  }
  return attributes;
}

// The name under which Linux keeps a file's access ACL, and the one of its
// file capabilities, which a copy must not hand on.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kCapabilities = "security.capability";

// The rwx bits that an access ACL, in the kernel's form, grants the owning
// group: its group entry, within its mask. A version 2 header of 4 bytes,
// then entries of 8 bytes: tag and permission (16 bits each), and an id,
// all least significant byte first. Without a group entry, none.
unsigned AclGroupBits(std::string_view acl) {
  constexpr unsigned kGroupObject = 0x04;
  constexpr unsigned kMask = 0x10;
  unsigned group = 0;
  unsigned mask = 7;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(acl[at])); };
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
    const unsigned tag = byte(at) | byte(at + 1) << 8U;
    const unsigned permission = (byte(at + 2) | byte(at + 3) << 8U) & 7U;
    if (tag == kGroupObject) group = permission;
    if (tag == kMask) mask = permission;
  }
  return group & mask;
}

// Whether a failure to set an owner or an attribute only means that the
// process may not set it, or that the file system keeps no such thing.
bool NotForThisProcess(int error) {
  return error == EPERM || error == EACCES || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// Fills the bytes by calls of `readSome(rest, done)` until they are full or
// one of them reads nothing, the end; a call that a signal cut short is
// made again. `got` tells how many arrived.
template <typename ReadSome>
std::error_code ReadFully(std::span<std::uint8_t> bytes, std::size_t& got, ReadSome readSome) {
  got = 0;
  while (got < bytes.size()) {
    const ssize_t n = readSome(bytes.subspan(got), got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

// The path under which the process reaches its own open descriptor.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + DecimalText(fd); }

}  // namespace

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    inOrder_ = std::exchange(other.inOrder_, false);
    stream_ = std::exchange(other.stream_, false);
    shared_ = std::exchange(other.shared_, false);
    stop_ = std::exchange(other.stop_, -1);
    roomFirst_ = std::exchange(other.roomFirst_, false);
  }
  return *this;
}

File::~File() { Close(); }

std::error_code File::Open(const std::string& path, int flags, File& file, FileStatus& status) {
  file.Close();
  // O_NONBLOCK keeps open() from waiting on a FIFO or a device; it means
  // nothing for a regular file, and is cleared again before any I/O on
  // anything else. F_SETFL changes only the status flags among those given,
  // so the flags of the open serve without asking for them again.
  const int fd = WAV_SYSTEM(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (fd < 0) return LastError();
  file.fd_ = fd;
  std::error_code error = file.Status(status);
  if (!error && !status.regular && WAV_SYSTEM(fcntl(fd, F_SETFL, flags)) < 0) error = LastError();
  file.stream_ = status.fifo;
  if (error) file.Close();
  return error;
}

std::error_code File::OpenForUpdate(const std::string& path, File& file, FileStatus& status) {
  return Open(path, O_RDWR, file, status);
}

std::error_code File::OpenForReading(const std::string& path, File& file, FileStatus& status) {
  if (auto error = Open(path, O_RDONLY, file, status)) return error;
  return RefuseIrregular(file, status, false);
}

std::error_code File::OpenForStreaming(const std::string& path, File& file, FileStatus& status) {
  if (auto error = Open(path, O_RDONLY, file, status)) return error;
  return RefuseIrregular(file, status, true);
}

std::error_code File::OpenIfRegular(const std::string& path, File& file, FileStatus& status) {
  file.Close();
  struct stat named {};
  if (WAV_SYSTEM(stat(path.c_str(), &named)) != 0) return LastError();
  if (S_ISDIR(named.st_mode)) return {EISDIR, std::system_category()};
  if (!S_ISREG(named.st_mode)) return NotRegular();
  if (auto error = Open(path, O_RDONLY, file, status)) return error;
  if (!status.regular || status.identity != StatusOf(named).identity) {
    file.Close();
    return NotRegular();
  }
  return {};
}

std::error_code File::RefuseIrregular(File& file, const FileStatus& status, bool fifoToo) {
  if (!status.regular && !(fifoToo && status.fifo)) {
    struct stat info {};
    const bool directory = WAV_SYSTEM(fstat(file.fd_, &info)) == 0 && S_ISDIR(info.st_mode);
    file.Close();
    if (directory) return {EISDIR, std::system_category()};
    return NotRegular();
  }
  return {};
}

std::error_code File::Duplicate(int descriptor, File& file, FileStatus& status) {
  file.Close();
  // Above the standard descriptors, so that it is never taken for one.
  const int fd = WAV_SYSTEM(fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (fd < 0) return LastError();
  file.fd_ = fd;
  file.inOrder_ = true;
  file.shared_ = true;
  const std::error_code error = file.Status(status);
  if (error) file.Close();
  return error;
}

std::error_code File::OpenForWriting(const std::string& path, File& file, FileStatus& status) {
  return Open(path, O_WRONLY | O_NOFOLLOW, file, status);
}

std::error_code File::Status(FileStatus& status) const {
  struct stat info {};
  if (WAV_SYSTEM(fstat(fd_, &info)) != 0) return LastError();
  status = StatusOf(info);
  return {};
}

std::error_code File::TakeOwnerAndAccess(const std::string& oldPath, const FileStatus& old, const FileStatus& mine) {
  // Read first: an ACL among them decides the rwx bits to set before it.
  const std::vector<Attribute> attributes = AttributesOf(oldPath);
  constexpr auto kSame = static_cast<std::uint32_t>(-1);
  const std::uint32_t owner = old.owner != mine.owner ? old.owner : kSame;
  const std::uint32_t group = old.group != mine.group ? old.group : kSame;
  // The owner first: changing it clears setuid and setgid, and a later
  // change of the bits would not be undone by it.
  if ((owner != kSame || group != kSame) && WAV_SYSTEM(fchown(fd_, owner, group)) != 0) {
    if (!NotForThisProcess(errno)) return LastError();
    // Not root: the group alone, which a member of it may give.
    if (owner != kSame && group != kSame && WAV_SYSTEM(fchown(fd_, kSame, group)) != 0 && !NotForThisProcess(errno)) {
      return LastError();
    }
  }
  // With an ACL the group's bits are its mask, which may grant more than
  // the group itself has; until the ACL is set, the group gets only its own.
  unsigned permissions = old.permissions & 0777U;
  for (const Attribute& attribute : attributes) {
    if (attribute.name == kAccessAcl) permissions = (permissions & ~070U) | AclGroupBits(attribute.value) << 3U;
  }
  // A folder with a default ACL gives the new file an access ACL of its own,
  // which grants what the old file never did (users of its own, a group
  // without access behind a mask). Gone before the bits are set, it leaves
  // the new file only the old one's access: the bits, then the old ACL if
  // it had one. A file never has a default ACL: only a folder keeps one.
  if (WAV_SYSTEM(fremovexattr(fd_, kAccessAcl.data())) != 0 && errno != ENODATA && !NotForThisProcess(errno)) {
    return LastError();
  }
  if (permissions != mine.permissions && WAV_SYSTEM(fchmod(fd_, permissions)) != 0) return LastError();
  // Setting the ACL sets the group's bits to its mask again, as they were.
  for (const Attribute& attribute : attributes) {
    if (attribute.name == kCapabilities) continue;
    if (WAV_SYSTEM(fsetxattr(fd_, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0)) != 0 &&
        !NotForThisProcess(errno)) {
      return LastError();
    }
  }
  return {};
}

std::error_code File::ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) const {
  return ReadFully(bytes, got, [&](std::span<std::uint8_t> rest, std::size_t done) {
    return WAV_SYSTEM(pread(fd_, rest.data(), rest.size(), offset + static_cast<std::int64_t>(done)));
  });
}

std::error_code File::Read(std::span<std::uint8_t> bytes, std::size_t& got) const {
  // A FIFO reads as empty while it has no writer, also before the first one
  // has come, which a wait tells apart: nothing after a wait is the end.
  // Once a byte has come, so has a writer.
  bool waited = !stream_;
  return ReadFully(bytes, got, [&](std::span<std::uint8_t> rest, std::size_t done) -> ssize_t {
    for (;;) {
      const ssize_t n = WAV_SYSTEM(read(fd_, rest.data(), rest.size()));
      const bool wait = n < 0 ? errno == EAGAIN : n == 0 && !waited && done == 0;
      if (!wait) return n;
      if (const std::error_code error = AwaitInput(stop_)) {
        errno = error.value();
        return -1;
      }
      waited = true;
    }
  });
}

std::error_code File::Await(short events, int stopDescriptor) const {
  std::array<pollfd, 2> watched = {{{fd_, events, 0}, {stopDescriptor, POLLIN, 0}}};
  for (;;) {
    const int ready = WAV_SYSTEM(poll(watched.data(), stopDescriptor >= 0 ? 2 : 1, -1));
    if (ready < 0 && errno != EINTR) return LastError();
    if (ready <= 0) continue;
    // The file's answer comes first: what it takes or gives at once goes
    // through, and an end or a failure is for the read or the write to tell.
    // Once the stop descriptor is readable, no wait goes on.
    if ((watched[0].revents & (events | POLLERR | POLLHUP | POLLNVAL)) != 0) return {};
    if ((watched[1].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return std::make_error_code(std::errc::operation_canceled);
    }
  }
}

std::error_code File::AwaitInput(int stopDescriptor) const { return Await(POLLIN, stopDescriptor); }

std::error_code File::AwaitRoom(int stopDescriptor) const { return Await(POLLOUT, stopDescriptor); }

std::error_code File::StopWaitsWith(int stopDescriptor) {
  stop_ = stopDescriptor;
  roomFirst_ = false;
  if (stop_ < 0) return {};
  struct stat info {};
  if (WAV_SYSTEM(fstat(fd_, &info)) != 0) return LastError();
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return {};
  if (shared_) {
    roomFirst_ = true;
    return {};
  }
  const int flags = WAV_SYSTEM(fcntl(fd_, F_GETFL, 0));
  if (flags < 0 || WAV_SYSTEM(fcntl(fd_, F_SETFL, flags | O_NONBLOCK)) < 0) return LastError();
  return {};
}

std::error_code File::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t count = bytes.size() - done;
    if (roomFirst_) {
      if (const std::error_code error = AwaitRoom(stop_)) return error;
      count = std::min<std::size_t>(count, PIPE_BUF);
    }
    const ssize_t n =
        inOrder_ ? WAV_SYSTEM(write(fd_, bytes.data() + done, count))
                 : WAV_SYSTEM(pwrite(fd_, bytes.data() + done, count, offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        if (const std::error_code error = AwaitRoom(stop_)) return error;
        continue;
      }
      // A FIFO or a terminal has no offsets: it takes its bytes in order.
      if (errno == ESPIPE && !inOrder_) {
        inOrder_ = true;
        continue;
      }
      return LastError();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::SyncData() {
  while (WAV_SYSTEM(fdatasync(fd_)) != 0) {
    if (errno != EINTR) return LastError();
  }
  return {};
}

std::error_code File::Close() {
  if (fd_ < 0) return {};
  // On Linux the descriptor is gone after close() whatever it returns, so it
  // is never closed twice; EINTR still means the data may not have arrived.
  inOrder_ = false;
  stream_ = false;
  shared_ = false;
  stop_ = -1;
  roomFirst_ = false;
  const int result = WAV_SYSTEM(close(std::exchange(fd_, -1)));
  if (result != 0) return LastError();
  return {};
}

std::error_code StatusOfEntry(const std::string& path, FinalLink link, FileStatus& status) {
  struct stat info {};
  const int result =
      link == FinalLink::kFollow ? WAV_SYSTEM(stat(path.c_str(), &info)) : WAV_SYSTEM(lstat(path.c_str(), &info));
  if (result != 0) return LastError();
  status = StatusOf(info);
  return {};
}

Directory::Directory(Directory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), searchOnly_(std::exchange(other.searchOnly_, false)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) WAV_SYSTEM(close(fd_));
    fd_ = std::exchange(other.fd_, -1);
    searchOnly_ = std::exchange(other.searchOnly_, false);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) WAV_SYSTEM(close(fd_));
}

std::error_code Directory::Open(const std::string& path, Directory& directory) {
  int fd = WAV_SYSTEM(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A directory that may be searched but not read (mode 0333) still takes
  // new names through a descriptor that only finds its way there.
  const bool searchOnly = fd < 0 && errno == EACCES;
  if (searchOnly) fd = WAV_SYSTEM(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return LastError();
  directory = Directory();
  directory.fd_ = fd;
  directory.searchOnly_ = searchOnly;
  return {};
}

std::error_code Directory::StatusOf(const std::string& name, FileStatus& status) const {
  struct stat info {};
  if (WAV_SYSTEM(fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW)) != 0) return LastError();
  status = wav::StatusOf(info);
  return {};
}

std::error_code Directory::Hold(const std::string& name, File& file, FileStatus& status) const {
  file.Close();
  const int fd = WAV_SYSTEM(openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (fd < 0) return LastError();
  file.fd_ = fd;
  if (auto error = file.Status(status)) {
    file.Close();
    return error;
  }
  return {};
}

std::error_code Directory::CreateUnnamed(File& file) const {
  file.Close();
  const int fd = WAV_SYSTEM(openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (fd < 0) {
    // A kernel that does not know O_TMPFILE reads it as O_DIRECTORY.
    if (errno == EISDIR || errno == EINVAL) return std::make_error_code(std::errc::operation_not_supported);
    return LastError();
  }
  file.fd_ = fd;
  // Link() names the file through /proc; without it the file could never
  // get a name, so another way must be taken before anything is written.
  if (WAV_SYSTEM(access(DescriptorPath(fd).c_str(), F_OK)) != 0) {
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
    if (WAV_SYSTEM(getrandom(random.data(), random.size(), 0)) != static_cast<ssize_t>(random.size()))
      return LastError();
    name = prefix;
    for (const unsigned char byte : random) name += kLetters[byte % kLetters.size()];
    if (const std::error_code error = make(name); error != std::errc::file_exists) return error;
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code Directory::CreateUnique(const std::string& prefix, File& file, std::string& name) const {
  file.Close();
  return WithUniqueName(prefix, name, [&](const std::string& candidate) -> std::error_code {
    const int fd = WAV_SYSTEM(openat(fd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd < 0) return LastError();
    file.fd_ = fd;
    return {};
  });
}

std::error_code Directory::Link(const File& file, const std::string& name) const {
  if (WAV_SYSTEM(linkat(AT_FDCWD, DescriptorPath(file.Descriptor()).c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW)) !=
      0) {
    return LastError();
  }
  return {};
}

std::error_code Directory::LinkUnique(const File& file, const std::string& prefix, std::uint64_t number,
                                      std::string& name) const {
  // While the file exists no other file of the file system has its number,
  // so no run of this program made this name for another file; an entry of
  // that name is someone else's, and random letters take over.
  name = prefix;
  AppendHexDigits(name, number, 16);
  if (const std::error_code error = Link(file, name); error != std::errc::file_exists) return error;
  return WithUniqueName(prefix, name, [&](const std::string& candidate) { return Link(file, candidate); });
}

std::error_code Directory::Rename(const std::string& from, const std::string& to) const {
  if (WAV_SYSTEM(renameat(fd_, from.c_str(), fd_, to.c_str())) != 0) return LastError();
  return {};
}

std::error_code Directory::RenameNoReplace(const std::string& from, const std::string& to) const {
  if (WAV_SYSTEM(renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE)) == 0) return {};
  // A file system that cannot refuse in the move itself (NFS) still
  // refuses in a link, which never replaces a name.
  if (errno != EINVAL) return LastError();
  if (WAV_SYSTEM(linkat(fd_, from.c_str(), fd_, to.c_str(), 0)) != 0) return LastError();
  return Remove(from);
}

std::error_code Directory::Exchange(const std::string& from, const std::string& to) const {
  if (WAV_SYSTEM(renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_EXCHANGE)) == 0) return {};
  // A kernel or a file system that does not know the swap refuses its flag.
  if (errno == EINVAL || errno == ENOSYS) return std::make_error_code(std::errc::operation_not_supported);
  return LastError();
}

std::error_code Directory::Remove(const std::string& name) const {
  if (WAV_SYSTEM(unlinkat(fd_, name.c_str(), 0)) != 0) return LastError();
  return {};
}

std::error_code Directory::Sync(const File& member) const {
  if (searchOnly_) {
    // A descriptor that only finds the directory cannot be synced.
    if (WAV_SYSTEM(syncfs(member.Descriptor())) != 0) return LastError();
    return {};
  }
  while (WAV_SYSTEM(fsync(fd_)) != 0) {
    // A file system that cannot sync a directory keeps its entries by its
    // own rules; there is nothing more to wait for.
    if (errno == EINVAL) return {};
    if (errno != EINTR) return LastError();
  }
  return {};
}

}  // namespace wav
