// SPDX-License-Identifier: MIT
#include "window/volumes.h"

#include <sys/statfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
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

// A field of the mount table with the kernel's escapes (\ooo, for a space,
// a tab, a line end and a backslash) undone.
QByteArray Unescaped(const QByteArray& field) {
  QByteArray bytes;
  bytes.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const auto octal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      bytes += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      bytes += field[i];
    }
  }
  return bytes;
}

// Mounts that no one lists as volumes: the kernel's and the devices' trees,
// the old places of the system's run-time folders, and the start-up root
// that the real one replaced.
bool IsHiddenMount(const QByteArray& path, const QByteArray& type) {
  static constexpr std::array<const char*, 5> kHidden = {"/dev", "/proc", "/sys", "/var/run", "/var/lock"};
  return type == "rootfs" ||
         std::any_of(kHidden.begin(), kHidden.end(), [&](const char* top) { return Below(path, top); });
}

// The labels of the machine's file systems by the device that holds each,
// links resolved: udev's links named by the label, with its \xHH escapes.
std::map<QByteArray, QString> DeviceLabels() {
  std::map<QByteArray, QString> labels;
  const QDir folder(QStringLiteral("/dev/disk/by-label"));
  for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    if (!link.isSymLink()) continue;
    const QByteArray name = QFile::encodeName(link.fileName());
    QByteArray label;
    for (qsizetype i = 0; i < name.size(); ++i) {
      bool hex = false;
      const int value =
          i + 3 < name.size() && name[i] == '\\' && name[i + 1] == 'x' ? name.mid(i + 2, 2).toInt(&hex, 16) : 0;
      if (hex) {
        label += static_cast<char>(value);
        i += 3;
      } else {
        label += name[i];
      }
    }
    labels.emplace(QFile::encodeName(link.canonicalFilePath()), QString::fromUtf8(label));
  }
  return labels;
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

std::vector<MountEntry> MountEntriesOf(const QByteArray& table,
                                       const std::function<MountState(const QByteArray&)>& state,
                                       const std::function<QString(const QByteArray&)>& label) {
  std::vector<MountEntry> mounts;
  for (const QByteArray& line : table.split('\n')) {
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    const QList<QByteArray> fields = line.split(' ');
    const auto dash = std::find(fields.begin(), fields.end(), QByteArray("-"));
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 || dash - fields.begin() < 6) continue;
    const QByteArray path = Unescaped(fields[4]);
    const QByteArray type = Unescaped(*(dash + 1));
    if (IsHiddenMount(path, type)) continue;
    const MountState found = state(path);
    // What reports no size is a view of something else, not a volume; the
    // root is always one.
    if (found.blocks == 0 && path != "/") continue;
    mounts.push_back({path, type, label(Unescaped(*(dash + 2))), found.statable && found.folder});
  }
  return mounts;
}

std::vector<MountEntry> MountEntries() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {{"/", {}, {}, IsFolder("/")}};
  const QByteArray text = table.readAll();
  const std::map<QByteArray, QString> labels = DeviceLabels();
  return MountEntriesOf(
      text,
      [](const QByteArray& path) {
        struct statfs info {};
        MountState state;
        state.statable = ::statfs(path.constData(), &info) == 0;
        state.blocks = state.statable ? static_cast<std::uint64_t>(info.f_blocks) : 0;
        state.folder = state.statable && IsFolder(path);
        return state;
      },
      [&labels](const QByteArray& device) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(device.constData(), nullptr), &std::free);
        if (!real) return QString();
        const auto found = labels.find(QByteArray(real.get()));
        return found == labels.end() ? QString() : found->second;
      });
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
