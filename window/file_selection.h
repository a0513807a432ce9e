#pragma once

// The three lists that choose the input file: the drive list, the directory
// list and the file list. Each keeps its own state (Drive, Path, FileName),
// raises its event (Change, Click) synchronously, and reports a directory
// that cannot be read through Failed instead of showing anything itself.
//
// A directory is opened at once, so that its Path changes, or the failure is
// known, before the setting returns; its entries are read and sorted on a
// worker thread and shown when they arrive, so that a folder of thousands of
// files does not hold up the window.

#include <QComboBox>
#include <QFuture>
#include <QFutureWatcher>
#include <QListView>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace window {

/// What a directory holds, as the lists show it: names as the file system
/// stores them, without any directory, hidden ones (beginning with ".") left
/// out, each kind in the order of a file manager.
struct DirectoryEntries {
  std::vector<std::string> files;           ///< regular files, links to regular files included
  std::vector<std::string> subdirectories;  ///< directories, links to directories included
};

/// The entries of one directory, or why they could not all be read.
struct DirectoryRead {
  DirectoryEntries entries;
  std::error_code error;
};
using DirectoryReadPtr = std::shared_ptr<const DirectoryRead>;

/// Opens the directory at once and reads its entries on a worker thread; the
/// lists never walk the file system themselves. Fails only when the
/// directory cannot be opened.
std::error_code StartReading(const QString& directory, QFuture<DirectoryReadPtr>& read);

/// Sorts names the way a file manager does: letters without regard to case
/// or accents, runs of digits by their number ("file2" before "file10"),
/// punctuation before digits and digits before letters.
void SortNames(std::vector<std::string>& names);

/// While one lives, the file list that is pointed at its directory takes the
/// read that it holds instead of reading again: the directory list reads a
/// directory, and its Change moves the file list there.
class SharedRead {
 public:
  SharedRead(const QString& directory, const QFuture<DirectoryReadPtr>& read);
  ~SharedRead();
  SharedRead(const SharedRead&) = delete;
  SharedRead& operator=(const SharedRead&) = delete;

  /// The read held for the directory, if there is one.
  static bool Take(const QString& directory, QFuture<DirectoryReadPtr>& read);
};

/// The message for a directory that cannot be read.
QString CannotReadMessage(const QString& directory, const std::error_code& error);

/// One mounted, ready, real file system.
struct Volume {
  QString path;  ///< the mount path, which is the drive list's Drive text
  QString name;  ///< its label, when it has one
};

/// The volumes that a drive list offers: the root first, pseudo and memory
/// file systems left out.
std::vector<Volume> MountedVolumes();

/// Which directory each drive had open last during this run: the per-drive
/// current directory that a system with drive letters keeps for its drives.
class DriveDirectories {
 public:
  explicit DriveDirectories(std::vector<QString> drives) : drives_(std::move(drives)) {}

  /// The drive that holds the path: the deepest mount path above it.
  QString DriveOf(const QString& path) const;
  void Remember(const QString& directory);
  /// The directory last opened on the drive, or the drive's root.
  QString CurrentDirectory(const QString& drive) const;

 private:
  std::vector<QString> drives_;
  std::map<QString, QString> current_;
};

/// `Drive1`: a drop-down list of the volumes. Its Drive is the mount path of
/// the entry shown; picking another entry raises Change.
class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);

  QString Drive() const;
  /// The directory that choosing the current drive opens.
  QString CurrentDirectory() const;
  /// Called with every directory that the directory list opens.
  void Remember(const QString& directory) { directories_.Remember(directory); }
  /// Shows the drive that holds the path, without raising Change.
  void ShowDriveOf(const QString& path);

 signals:
  void Change();

 private:
  DriveDirectories directories_;
};

/// `Dir1`: the path from the root down to the current directory, one entry
/// per level, followed by the current directory's subdirectories. Opening an
/// entry (double-click or Enter) makes it the Path and raises Change;
/// highlighting one changes nothing.
class DirList : public QListWidget {
  Q_OBJECT
 public:
  explicit DirList(QWidget* parent = nullptr);

  const QString& Path() const { return path_; }
  /// Opens the directory and raises Change; a directory that cannot be read
  /// raises Failed instead and leaves the list as it was.
  bool SetPath(const QString& path);
  /// Opens a directory without raising anything; without subdirectories
  /// when the directory cannot be read.
  void StartAt(const QString& path);
  /// The drive list told of every directory opened here.
  void SetDriveList(DriveList* drives) { drives_ = drives; }
  /// Whether the subdirectories are still being read.
  bool Pending() const { return pending_; }

 signals:
  void Change();
  void Failed(const QString& message);
  /// The subdirectories have arrived.
  void Filled();

 private:
  void ShowPath(const QString& path);
  void Arrived();

  QString path_;
  DriveList* drives_ = nullptr;
  QFutureWatcher<DirectoryReadPtr> watcher_;
  bool pending_ = false;
};

/// `File1`: the files of one directory. Selecting one, by mouse or by
/// keyboard, raises Click; so does a click on the entry already selected.
class FileList : public QListView {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);

  const QString& Path() const { return path_; }
  /// The selected file's name without directory, or empty.
  QString FileName() const;
  QStringList Names() const;
  /// Shows the directory's files with none selected; a directory that cannot
  /// be read raises Failed and leaves the list as it was.
  bool SetPath(const QString& path);
  /// Shows a directory without raising anything; empty when it cannot be read.
  void StartAt(const QString& path);
  /// Reads the directory again, keeping the selected entry and raising no
  /// Click; a directory that can no longer be read raises Failed.
  void Refresh();
  /// Whether the files are still being read.
  bool Pending() const { return pending_; }

 signals:
  void Click();
  void Failed(const QString& message);
  /// The files have arrived.
  void Filled();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Await(const QFuture<DirectoryReadPtr>& read, bool keepSelection);
  void Arrived();

  class Model;
  Model* model_;
  QString path_;
  QFutureWatcher<DirectoryReadPtr> watcher_;
  bool pending_ = false;
  bool keepSelection_ = false;
  bool quiet_ = false;
};

}  // namespace window
