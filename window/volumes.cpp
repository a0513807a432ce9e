// SPDX-License-Identifier: MIT
#include "window/volumes.h"

#include <QFile>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <string_view>

#include "window/names.h"

namespace window {
namespace {

// File systems that hold no user's files: the kernel's views of itself,
// memory-backed scratch space, and read-only images mounted by packages.
bool IsPseudoFileSystem(const QByteArray& type) {
  static constexpr std::array<std::string_view, 25> kPseudo = {
      "autofs", "binfmt_misc", "bpf",         "cgroup",         "cgroup2",    "configfs", "debugfs",
      "devpts", "devtmpfs",    "efivarfs",    "fusectl",        "hugetlbfs",  "mqueue",   "nsfs",
      "proc",   "pstore",      "ramfs",       "rpc_pipefs",     "securityfs", "squashfs", "sysfs",
      "tmpfs",  "tracefs",     "fuse.portal", "fuse.gvfsd-fuse"};
  // The whole name must match: "fuse.portal" is left out, while another "fuse." type stays.
  const std::string_view name(type.constData(), static_cast<std::size_t>(type.size()));
  return std::find(kPseudo.begin(), kPseudo.end(), name) != kPseudo.end();
}

bool Below(const QByteArray& path, const QByteArray& top) {
  // The added "/" keeps "/home2" from counting as below "/home". The root has its own case because
  // adding "/" to it would give "//".
  return top == "/" ? path.startsWith('/') : path == top || path.startsWith(top + '/');
}

// The kernel's and the system's own mounts; removable media that a desktop
// mounts under /run/media are the user's.
bool IsSystemMount(const QByteArray& path) {
  // This test must come first, since "/run" below would also match these paths.
  if (Below(path, "/run/media")) return false;
  static constexpr std::array<const char*, 5> kSystem = {"/proc", "/sys", "/dev", "/run", "/snap"};
  return std::any_of(kSystem.begin(), kSystem.end(), [&](const char* top) { return Below(path, top); });
}

bool IsFolder(const QByteArray& path) {
  bool directory = false;
  // A set error code converts to true, so a path that stat cannot reach counts as no folder.
  return !IsDirectory(path, directory) && directory;
}

}  // namespace

std::vector<Volume> VolumesOf(const std::vector<MountEntry>& mounts) {
  std::vector<Volume> volumes;
  for (const MountEntry& mount : mounts) {
    if (!mount.usable || IsPseudoFileSystem(mount.type) || IsSystemMount(mount.path)) continue;
    // The first usable mount at a path wins; a later one at the same path is dropped along with
    // its label.
    const bool seen =
        std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.path == mount.path; });
    if (!seen) volumes.push_back({mount.path, mount.name});
  }
  // The root can be missing here, for instance when its type is "squashfs", so it is added without
  // a label and the result is never empty.
  if (std::none_of(volumes.begin(), volumes.end(), [](const Volume& v) { return v.path == "/"; })) {
    volumes.push_back({"/", {}});
  }
  // Comparison is by bytes, and "/" comes first because it is a prefix of every other absolute
  // path.
  std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.path < b.path; });
  return volumes;
}

std::vector<MountEntry> MountEntries() {
  std::vector<MountEntry> mounts;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    const QByteArray path = QFile::encodeName(storage.rootPath());
    mounts.push_back(
        {path, storage.fileSystemType(), storage.name(), storage.isValid() && storage.isReady() && IsFolder(path)});
  }
  return mounts;
}

QByteArray DriveDirectories::DriveOf(const QByteArray& path) const {
  QByteArray best;
  for (const QByteArray& drive : drives_) {
    // With drives "/" and "/home", the path "/home/music" lies below both and the longer one wins,
    // while "/srv" falls to "/".
    if (Below(path, drive) && drive.size() > best.size()) best = drive;
  }
  return best.isEmpty() ? QByteArray("/") : best;
}

// Nothing is checked here; a new folder replaces the one kept for the same drive.
void DriveDirectories::Remember(const QByteArray& directory) { current_[DriveOf(directory)] = directory; }

QByteArray DriveDirectories::CurrentDirectory(const QByteArray& drive) const {
  const auto found = current_.find(drive);
  // The folder may have gone since it was remembered. Its entry stays, so it is offered again if
  // it comes back.
  if (found != current_.end() && IsFolder(found->second)) return found->second;
  return drive;
}

}  // namespace window
