// SPDX-License-Identifier: MIT
#pragma once

// The volumes that the drive list offers, and which folder each one had open
// last: the per-drive current folder that a system with drive letters keeps.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace window {

/// One entry of the system's table of mounts, as far as choosing a drive needs it.
struct MountEntry {
  QByteArray path;      ///< where it is mounted
  QByteArray type;      ///< the file system's type, as the mount table names it
  QString name;         ///< its label, when it has one
  bool usable = false;  ///< valid, ready, and its mount path is a folder
};

/// One mounted, ready, real file system.
struct Volume {
  QByteArray path;  ///< the mount path, which is the drive list's Drive
  QString name;     ///< its label, when it has one
  friend bool operator==(const Volume&, const Volume&) = default;
};

/// The volumes that a drive list offers, sorted by path with the root first:
/// one per mount path, pseudo and memory file systems and the system's own
/// mounts left out, and the root always there.
std::vector<Volume> VolumesOf(const std::vector<MountEntry>& mounts);

/// What the file system says of one mount path.
struct MountState {
  bool statable = false;     ///< the file system answers for its size
  std::uint64_t blocks = 0;  ///< its size in blocks; 0 for a view of something else
  bool folder = false;       ///< the path leads to a folder
};

/// The entries of a mount table in the kernel's form (/proc/self/mountinfo),
/// in its order: the kernel's, the devices' and the old run-time trees left
/// out, and every mount that reports no size but the root. `state` is asked
/// about each mount path, `label` about each mount's source.
std::vector<MountEntry> MountEntriesOf(const QByteArray& table,
                                       const std::function<MountState(const QByteArray&)>& state,
                                       const std::function<QString(const QByteArray&)>& label);

/// The machine's mounts at this moment, from one read of its mount table.
std::vector<MountEntry> MountEntries();

/// Which folder each drive had open last during this run.
class DriveDirectories {
 public:
  explicit DriveDirectories(std::vector<QByteArray> drives) : drives_(std::move(drives)) {}

  /// The drive that holds the path: the deepest mount path above it.
  QByteArray DriveOf(const QByteArray& path) const;
  void Remember(const QByteArray& directory);
  /// The folder last opened on the drive while it still is one, or the drive's root.
  QByteArray CurrentDirectory(const QByteArray& drive) const;

 private:
  std::vector<QByteArray> drives_;
  std::map<QByteArray, QByteArray> current_;
};

}  // namespace window
