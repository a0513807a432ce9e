// SPDX-License-Identifier: MIT
// The machine's mounts as the drive list reads them: from one read of the
// kernel's mount table, the same volumes, in the same order, as the
// toolkit's own list of mounted volumes gives.

#include "window/volumes.h"

#include <sched.h>
#include <sys/mount.h>

#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "window/names.h"

namespace {

using Mounts = std::vector<window::MountEntry>;
using States = std::map<QByteArray, window::MountState>;

// The mounts as the toolkit lists them, one QStorageInfo a mount.
Mounts ToolkitMounts() {
  Mounts mounts;
  // The toolkit's own order is kept here, because the lists built from both sources are later
  // compared element by element.
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    const QByteArray path = QFile::encodeName(storage.rootPath());
    bool folder = false;
    // IsDirectory gives its finding through `folder` and returns something that tests false when
    // the look-up worked, hence the negation before `folder` is read. A volume that is invalid or
    // not ready ends the chain early, so its path is not looked up at all.
    mounts.push_back({path, storage.fileSystemType(), storage.name(),
                      storage.isValid() && storage.isReady() && !window::IsDirectory(path, folder) && folder});
  }
  return mounts;
}

// Turns volumes into one line for the failure message, such as "/=root /mnt/a=disk" for two
// volumes.
QString Shown(const std::vector<window::Volume>& volumes) {
  QStringList shown;
  for (const window::Volume& volume : volumes) shown << window::ShownName(volume.path) + u'=' + volume.name;
  return shown.join(u' ');
}

}  // namespace

// QTest carries column values in a QVariant, which needs these types declared. The alias also
// hides the comma in the map's type, which the macro would take for a second argument.
Q_DECLARE_METATYPE(Mounts)
Q_DECLARE_METATYPE(States)

class VolumesTest : public QObject {
  Q_OBJECT

 private slots:
  void TheMountTableIsReadAsTheKernelWritesIt_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<States>("states");
    QTest::addColumn<Mounts>("mounts");
    // In order: whether the mount answers, its size, and the flag that comes out as the entry's
    // `usable`.
    const window::MountState disk{true, 1000, true};
    // The table holds octal escapes: \040 is a space, \134 a backslash and \011 a tab. The lines
    // carry two, none and one optional fields before the lone dash, so type and source can't be
    // found at a fixed position.
    QTest::newRow("escapes undone, optional fields skipped, source's label")
        << QByteArray(
               "32 2 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
               "40 32 8:1 / /media/my\\040stick\\134x rw - vfat /dev/sdb1 rw\n"
               "41 32 8:2 /sub /mnt/tab\\011here rw shared:7 - fuse.sshfs me@host:/ rw\n")
        << States{{"/", disk}, {"/media/my stick\\x", disk}, {"/mnt/tab\there", {true, 5, false}}}
        << Mounts{{"/", "ext4", QStringLiteral("label of /dev/vda"), true},
                  {"/media/my stick\\x", "vfat", QStringLiteral("label of /dev/sdb1"), true},
                  {"/mnt/tab\there", "fuse.sshfs", QStringLiteral("label of me@host:/"), false}};
    // Every path here has the same state with a size, so none is dropped for being empty.
    // "/devices" stays although it begins with "/dev": only a whole folder name may match.
    QTest::newRow("kernel and device trees, old run-time folders and the start-up root left out")
        << QByteArray(
               "1 0 0:1 / / rw - rootfs rootfs rw\n"
               "26 32 0:24 / /proc rw - proc proc rw\n"
               "27 32 0:25 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
               "28 32 0:9 / /dev/shm rw - tmpfs tmpfs rw\n"
               "29 32 0:9 / /var/run/user rw - tmpfs tmpfs rw\n"
               "30 32 0:9 / /var/lock rw - tmpfs tmpfs rw\n"
               "31 32 0:9 / /devices rw - xfs /dev/sdc rw\n")
        << States{{"/", disk},        {"/proc", disk},         {"/sys/fs/cgroup", disk},
                  {"/dev/shm", disk}, {"/var/run/user", disk}, {"/var/lock", disk},
                  {"/devices", disk}}
        << Mounts{{"/devices", "xfs", QStringLiteral("label of /dev/sdc"), true}};
    // The root and /mnt/empty have equal states, so the path alone decides that one stays.
    // /mnt/gone is dropped altogether, not listed as unusable.
    QTest::newRow("no size: left out, but for the root; one that does not answer counts as none")
        << QByteArray(
               "32 2 254:0 / / rw - ext4 /dev/vda rw\n"
               "50 32 0:50 / /mnt/empty rw - fuse.x x rw\n"
               "51 32 0:51 / /mnt/gone rw - nfs srv:/ rw\n")
        << States{{"/", {true, 0, true}}, {"/mnt/empty", {true, 0, true}}, {"/mnt/gone", {false, 0, false}}}
        << Mounts{{"/", "ext4", QStringLiteral("label of /dev/vda"), true}};
    // The first line has no dash, the second is empty, and the third has too few fields on both
    // sides of its dash.
    QTest::newRow("lines that are not whole mounts skipped")
        << QByteArray("32 2 254:0 / / rw ext4 /dev/vda rw\n\n33 2 254:0 / - ext4\n") << States{} << Mounts{};
  }
  void TheMountTableIsReadAsTheKernelWritesIt() {
    QFETCH(QByteArray, table);
    QFETCH(States, states);
    QFETCH(Mounts, mounts);
    const Mounts read = window::MountEntriesOf(
        table,
        [&](const QByteArray& path) {
          // The keys are unescaped paths, so a path passed on with its escapes still in it would
          // miss its state.
          const auto found = states.find(path);
          return found == states.end() ? window::MountState{} : found->second;
        },
        [](const QByteArray& device) { return QStringLiteral("label of ") + QString::fromUtf8(device); });
    // A failed QCOMPARE leaves the function, so the loop can't index past the end of a shorter
    // result.
    QCOMPARE(read.size(), mounts.size());
    for (std::size_t i = 0; i < mounts.size(); ++i) {
      QCOMPARE(read[i].path, mounts[i].path);
      QCOMPARE(read[i].type, mounts[i].type);
      QCOMPARE(read[i].name, mounts[i].name);
      QCOMPARE(read[i].usable, mounts[i].usable);
    }
  }

  // In a mount namespace of its own, where this process may make one, with
  // mounts whose paths need the table's escapes, a mount over another and
  // one inside another; elsewhere on this machine's mounts alone.
  void TheDrivesAreTheOnesTheToolkitLists() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray top = QFile::encodeName(dir.path());
    // Each mount goes before the folder does, the last made first: the
    // list holds the newest first.
    QList<QByteArray> mounted;
    // Declared after `dir` and `mounted`, so it runs before either is destroyed, also when a check
    // returns early. Otherwise removing the folder would reach through mounts still in place.
    const auto unmount = qScopeGuard([&] {
      for (const QByteArray& path : mounted) ::umount2(path.constData(), MNT_DETACH);
    });
    if (::unshare(CLONE_NEWNS) == 0) {
      // A new namespace may still share mount events with the one it was copied from; without
      // this, the mounts below could show up outside the test.
      QVERIFY2(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::strerror(errno));
      const QByteArray source = top + "/source";
      QVERIFY(QDir().mkpath(QFile::decodeName(source)));
      const QList<QByteArray> targets = {top + "/with space", top + "/tab\there", top + "/back\\slash",
                                         top + "/with space", top + "/with space/inner"};
      for (const QByteArray& target : targets) {
        // Made just before its own mount, not ahead of the loop: by the last pass "with space"
        // already shows the source folder, so "inner" is created in there. Made earlier, it would
        // lie hidden under that mount.
        QVERIFY(QDir().mkpath(QFile::decodeName(target)));
        QVERIFY2(::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0, std::strerror(errno));
        // Recorded only once mounted; prepending puts "with space/inner" ahead of the two mounts
        // on "with space" that it depends on.
        mounted.prepend(target);
      }
      // A memory file system, which the drive list leaves out, among them.
      const QByteArray memory = top + "/memory";
      QVERIFY(QDir().mkpath(QFile::decodeName(memory)));
      QVERIFY2(::mount("none", memory.constData(), "tmpfs", 0, nullptr) == 0, std::strerror(errno));
      mounted.prepend(memory);
    } else {
      qInfo("no mount namespace of its own (%s): this machine's mounts only", std::strerror(errno));
    }
    // Both lists pass through the same VolumesOf, so a difference comes from the entries and not
    // from how they are turned into volumes.
    const std::vector<window::Volume> expected = window::VolumesOf(ToolkitMounts());
    const std::vector<window::Volume> read = window::VolumesOf(window::MountEntries());
    QVERIFY2(read == expected, qPrintable(Shown(read) + QStringLiteral(" against ") + Shown(expected)));
  }
};

QTEST_APPLESS_MAIN(VolumesTest)
#include "volumes_test.moc"
