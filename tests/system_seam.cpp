// SPDX-License-Identifier: MIT
#include "tests/system_seam.h"

#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

namespace system_seam {
namespace {

// What the calling thread's tests have arranged, oldest first, and whether
// one of its `before` callbacks is running.
thread_local std::vector<Arranged*> arranged;
// Raised only while a `before` runs, so that the wrapped calls the callback makes go straight to
// the system instead of being counted or starting callbacks again.
thread_local bool inCallback = false;

// What the descriptor leads to, as /proc/self/fd shows it; empty for none.
std::string PathOf(int fd) {
  // A poll with nothing to watch arrives as -1, which has no link to read.
  if (fd < 0) return {};
  std::string path(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminator and returns the length, so the string starts at full size and is
  // cut to what came; a failure leaves it empty.
  const ssize_t got = ::readlink(link.c_str(), path.data(), path.size());
  path.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return path;
}

// The path of `name` given with the directory's descriptor.
std::string PathAt(int directory, const char* name) {
  // The system ignores the directory for an absolute name, and AT_FDCWD has no entry to look up. A
  // relative name under AT_FDCWD therefore stays relative, and a test has to match it in that
  // form.
  if (name[0] == '/' || directory == AT_FDCWD) return name;
  // With a descriptor of /tmp/a and the name b this gives /tmp/a/b.
  return PathOf(directory) + '/' + name;
}

}  // namespace

// Counts the call for every arrangement that it matches, runs the `before`
// of each whose call it is, and says whether one makes it fail, with what.
bool Intercept(const Call& call, int& error) {
  if (inCallback) return false;
  bool fails = false;
  // A copy: a callback may arrange or drop arrangements of its own.
  const std::vector<Arranged*> now = arranged;
  for (Arranged* one : now) {
    const Arrangement& wanted = one->arrangement_;
    // The kind is compared first, so `matches`, which may make system calls of its own as
    // WritingTo does, runs only for calls of the wanted kind.
    if (wanted.kind != call.kind || (wanted.matches && !wanted.matches(call))) continue;
    // The count passes `nth` once, so an arrangement acts a single time: with nth 2 the first
    // match counts 1 and goes on, the second counts 2 and acts, the third counts 3 and goes on.
    // Counting past it keeps Happened true.
    if (++one->counted_ != wanted.nth) continue;
    if (wanted.before) {
      inCallback = true;
      wanted.before(call);
      inCallback = false;
    }
    // The oldest arrangement with an error at this call decides the errno. The later ones are
    // still counted and still run their `before`, so the loop does not stop here. Without a
    // failure `error` stays untouched.
    if (wanted.error != 0 && !fails) {
      fails = true;
      error = wanted.error;
    }
  }
  return fails;
}

// The list holds this object's address, which stays right because the deleted copy operations rule
// out moving as well.
Arranged::Arranged(Arrangement arrangement) : arrangement_(std::move(arrangement)) { arranged.push_back(this); }

// Searches the list of the thread that runs it, so an arrangement has to be dropped on the thread
// that built it. The order of dropping is free, and the rest keep theirs.
Arranged::~Arranged() { arranged.erase(std::remove(arranged.begin(), arranged.end(), this), arranged.end()); }

// Compares whole strings and only the first path: calls on a descriptor carry the absolute path
// that /proc shows, calls on a path carry it as the caller spelled it. A link or rename is matched
// by its old name.
std::function<bool(const Call&)> About(std::string path) {
  return [path = std::move(path)](const Call& call) { return call.path == path; };
}

std::function<bool(const Call&)> WritingTo(std::string path) {
  // By the file, not by what /proc shows: a file made without a name shows
  // as deleted there even once it has one.
  return [path = std::move(path)](const Call& call) {
    // These questions go to the system directly, not through wav_system, so they are never counted
    // as calls themselves.
    struct stat named {};
    struct stat open {};
    // A call without a descriptor, or with one that is not open, ends up with -1 and does not
    // match.
    const int flags = call.descriptor >= 0 ? ::fcntl(call.descriptor, F_GETFL) : -1;
    // The access mode is a masked field and not a bit, so both O_WRONLY and O_RDWR pass. Device
    // and inode are compared together, as inode numbers repeat between file systems. While the
    // path names nothing, no call matches.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::stat(path.c_str(), &named) == 0 &&
           ::fstat(call.descriptor, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  };
}

std::function<bool(const Call&)> OfAttribute(std::string name) {
  return [name = std::move(name)](const Call& call) { return call.attribute == name; };
}

}  // namespace system_seam

namespace wav_system {
namespace {

using system_seam::Call;
using system_seam::Kind;

// Makes the real call unless the call was arranged to fail.
template <typename Real>
auto Through(const Call& call, Real real) -> decltype(real()) {
  int error = 0;
  if (system_seam::Intercept(call, error)) {
    // Set last, after the system calls that the path lookup and the callbacks made, so that the
    // caller finds this errno beside the -1.
    errno = error;
    return -1;
  }
  return real();
}

// The path is looked up anew for each call, so after a rename the same descriptor is seen under
// the new name.
Call OnDescriptor(Kind kind, int fd) { return {.kind = kind, .path = system_seam::PathOf(fd), .descriptor = fd}; }
Call OnPath(Kind kind, const char* path) { return {.kind = kind, .path = path}; }

}  // namespace

int access(const char* path, int mode) {
  return Through(OnPath(Kind::kAccess, path), [&] { return ::access(path, mode); });
}

int close(int fd) {
  int error = 0;
  // Asked before the close, because the path can only be read while the descriptor is open.
  const bool fails = system_seam::Intercept(OnDescriptor(Kind::kClose, fd), error);
  const int result = ::close(fd);
  if (!fails) return result;
  // Set after the real close, which may have left an errno of its own.
  errno = error;
  return -1;
}

int fchmod(int fd, mode_t mode) {
  return Through(OnDescriptor(Kind::kFchmod, fd), [&] { return ::fchmod(fd, mode); });
}

int fchown(int fd, uid_t owner, gid_t group) {
  return Through(OnDescriptor(Kind::kFchown, fd), [&] { return ::fchown(fd, owner, group); });
}

int fcntl(int fd, int command, int argument) {
  return Through(OnDescriptor(Kind::kFcntl, fd), [&] { return ::fcntl(fd, command, argument); });
}

int fdatasync(int fd) {
  return Through(OnDescriptor(Kind::kFdatasync, fd), [&] { return ::fdatasync(fd); });
}

int fremovexattr(int fd, const char* name) {
  Call call = OnDescriptor(Kind::kFremovexattr, fd);
  call.attribute = name;
  return Through(call, [&] { return ::fremovexattr(fd, name); });
}

int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  Call call = OnDescriptor(Kind::kFsetxattr, fd);
  call.attribute = name;
  return Through(call, [&] { return ::fsetxattr(fd, name, value, size, flags); });
}

int fstat(int fd, struct stat* info) {
  return Through(OnDescriptor(Kind::kFstat, fd), [&] { return ::fstat(fd, info); });
}

int fstatat(int directory, const char* name, struct stat* info, int flags) {
  // The descriptor is the directory's, so About finds this call by the joined path, while
  // WritingTo does not.
  return Through(Call{.kind = Kind::kFstatat, .path = system_seam::PathAt(directory, name), .descriptor = directory},
                 [&] { return ::fstatat(directory, name, info, flags); });
}

int fsync(int fd) {
  return Through(OnDescriptor(Kind::kFsync, fd), [&] { return ::fsync(fd); });
}

ssize_t getrandom(void* bytes, std::size_t size, unsigned flags) {
  // Carries no path, descriptor or attribute, so an arrangement picks it by kind and count alone.
  return Through(Call{.kind = Kind::kGetrandom}, [&] { return ::getrandom(bytes, size, flags); });
}

ssize_t lgetxattr(const char* path, const char* name, void* value, std::size_t size) {
  Call call = OnPath(Kind::kLgetxattr, path);
  call.attribute = name;
  return Through(call, [&] { return ::lgetxattr(path, name, value, size); });
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  // Two directories are involved, so `descriptor` stays -1; a test that cares about the new name
  // needs a matcher that reads `to`.
  return Through(Call{.kind = Kind::kLinkat,
                      .path = system_seam::PathAt(fromDirectory, from),
                      .to = system_seam::PathAt(toDirectory, to)},
                 [&] { return ::linkat(fromDirectory, from, toDirectory, to, flags); });
}

ssize_t llistxattr(const char* path, char* names, std::size_t size) {
  return Through(OnPath(Kind::kLlistxattr, path), [&] { return ::llistxattr(path, names, size); });
}

int lstat(const char* path, struct stat* info) {
  return Through(OnPath(Kind::kLstat, path), [&] { return ::lstat(path, info); });
}

int open(const char* path, int flags, mode_t mode) {
  // Counted apart from openat: an arrangement for one kind does not see calls of the other.
  return Through(OnPath(Kind::kOpen, path), [&] { return ::open(path, flags, mode); });
}

int openat(int directory, const char* name, int flags, mode_t mode) {
  return Through(Call{.kind = Kind::kOpenat, .path = system_seam::PathAt(directory, name), .descriptor = directory},
                 [&] { return ::openat(directory, name, flags, mode); });
}

int poll(pollfd* watched, nfds_t count, int timeout) {
  // The array is read only when it has an entry, since a poll used as a plain wait may pass none.
  return Through(OnDescriptor(Kind::kPoll, count > 0 ? watched[0].fd : -1),
                 [&] { return ::poll(watched, count, timeout); });
}

ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset) {
  return Through(OnDescriptor(Kind::kPread, fd), [&] { return ::pread(fd, bytes, size, offset); });
}

ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) {
  return Through(OnDescriptor(Kind::kPwrite, fd), [&] { return ::pwrite(fd, bytes, size, offset); });
}

ssize_t read(int fd, void* bytes, std::size_t size) {
  return Through(OnDescriptor(Kind::kRead, fd), [&] { return ::read(fd, bytes, size); });
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  return Through(Call{.kind = Kind::kRenameat,
                      .path = system_seam::PathAt(fromDirectory, from),
                      .to = system_seam::PathAt(toDirectory, to)},
                 [&] { return ::renameat(fromDirectory, from, toDirectory, to); });
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
  // A kind of its own, so this call can fail while a plain renameat goes through.
  return Through(Call{.kind = Kind::kRenameat2,
                      .path = system_seam::PathAt(fromDirectory, from),
                      .to = system_seam::PathAt(toDirectory, to)},
                 [&] { return ::renameat2(fromDirectory, from, toDirectory, to, flags); });
}

int stat(const char* path, struct stat* info) {
  return Through(OnPath(Kind::kStat, path), [&] { return ::stat(path, info); });
}

int syncfs(int fd) {
  return Through(OnDescriptor(Kind::kSyncfs, fd), [&] { return ::syncfs(fd); });
}

int unlinkat(int directory, const char* name, int flags) {
  return Through(Call{.kind = Kind::kUnlinkat, .path = system_seam::PathAt(directory, name), .descriptor = directory},
                 [&] { return ::unlinkat(directory, name, flags); });
}

ssize_t write(int fd, const void* bytes, std::size_t size) {
  // An arranged failure writes nothing; a short count can come only from the real call.
  return Through(OnDescriptor(Kind::kWrite, fd), [&] { return ::write(fd, bytes, size); });
}

}  // namespace wav_system
