// SPDX-License-Identifier: MIT
#pragma once

// The test seam of the file layer: the test build of files/file.cpp calls the
// functions of namespace wav_system instead of the system's (see
// files/system_call.h), and a test arranges, through system_seam, that a
// chosen call fails with an errno or is preceded by a change of its own.
// Everything here is of the calling thread only.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace system_seam {

/// The system calls of the file layer.
enum class Kind {
  kAccess,
  kClose,
  kFchmod,
  kFchown,
  kFcntl,
  kFdatasync,
  kFremovexattr,
  kFsetxattr,
  kFstat,
  kFstatat,
  kFsync,
  kGetrandom,
  kLgetxattr,
  kLinkat,
  kLlistxattr,
  kLstat,
  kOpen,
  kOpenat,
  kPoll,
  kPread,
  kPwrite,
  kRead,
  kRenameat,
  kRenameat2,
  kStat,
  kSyncfs,
  kUnlinkat,
  kWrite,
};

/// One call as the seam sees it, before it is made.
struct Call {
  Kind kind{};
  /// The path that the call is about: the one it is given, a name given
  /// with a directory's descriptor after that directory's path, or what the
  /// descriptor it is given leads to (as /proc/self/fd shows it).
  std::string path{};
  /// The second path of a link or a rename: the new name.
  std::string to{};
  /// The descriptor the call is given, or -1.
  int descriptor = -1;
  /// The extended attribute's name, for the calls of one.
  std::string attribute{};
};

/// What a test wants done at one call.
struct Arrangement {
  Kind kind{};
  /// Which calls of the kind count; every one without it.
  std::function<bool(const Call&)> matches{};
  /// The counted call that it is done at, from 1.
  int nth = 1;
  /// That call fails with this errno, without being made; a close is made
  /// all the same, as Linux frees the descriptor whatever close answers.
  /// 0: the call is made.
  int error = 0;
  /// Runs just before that call; the file layer's calls that it makes
  /// itself pass unseen.
  std::function<void(const Call&)> before{};
};

/// Arranges what `arrangement` says for as long as it lives.
class Arranged {
 public:
  explicit Arranged(Arrangement arrangement);
  ~Arranged();
  Arranged(const Arranged&) = delete;
  Arranged& operator=(const Arranged&) = delete;

  /// Whether the arranged call came.
  bool Happened() const { return counted_ >= arrangement_.nth; }

 private:
  friend bool Intercept(const Call& call, int& error);
  Arrangement arrangement_;
  int counted_ = 0;
};

/// Calls about the path.
std::function<bool(const Call&)> About(std::string path);
/// Calls through a descriptor open for writing to the file that the path
/// names at the time of the call.
std::function<bool(const Call&)> WritingTo(std::string path);
/// Calls of the extended attribute.
std::function<bool(const Call&)> OfAttribute(std::string name);

}  // namespace system_seam

namespace wav_system {

int access(const char* path, int mode);
int close(int fd);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int fcntl(int fd, int command, int argument);
int fdatasync(int fd);
int fremovexattr(int fd, const char* name);
int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
int fstat(int fd, struct stat* info);
int fstatat(int directory, const char* name, struct stat* info, int flags);
int fsync(int fd);
ssize_t getrandom(void* bytes, std::size_t size, unsigned flags);
ssize_t lgetxattr(const char* path, const char* name, void* value, std::size_t size);
int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);
ssize_t llistxattr(const char* path, char* names, std::size_t size);
int lstat(const char* path, struct stat* info);
int open(const char* path, int flags, mode_t mode = 0);
int openat(int directory, const char* name, int flags, mode_t mode = 0);
/// Seen as a call about its first descriptor.
int poll(pollfd* watched, nfds_t count, int timeout);
ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset);
ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset);
ssize_t read(int fd, void* bytes, std::size_t size);
int renameat(int fromDirectory, const char* from, int toDirectory, const char* to);
int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags);
int stat(const char* path, struct stat* info);
int syncfs(int fd);
int unlinkat(int directory, const char* name, int flags);
ssize_t write(int fd, const void* bytes, std::size_t size);

}  // namespace wav_system
