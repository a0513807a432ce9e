#pragma once

// The three lists that choose the input file: the drive list, the directory
// list and the file list. Each keeps its own state (Drive, Path, FileName),
// raises its event (Change, Click) synchronously, and reports a directory
// that cannot be read through Failed instead of showing anything itself.

#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <map>
#include <system_error>
#include <vector>

class QStringListModel;

namespace window {

/// Which entries of a directory a list shows.
enum class EntryKind {
  Files,           ///< regular files, links to regular files included
  Subdirectories,  ///< directories, links to directories included
};

/// The names of one kind of entry in a directory, without any directory,
/// hidden ones (beginning with ".") left out, in the order of a file manager.
/// The lists never walk the file system themselves.
std::error_code ReadDirectory(const QString& directory, EntryKind kind, QStringList& names);

/// Sorts names the way a file manager does: letters without regard to case,
/// runs of digits by their number ("file2" before "file10").
void SortNames(QStringList& names);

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
  /// Opens a directory without raising anything; the list stays empty when
  /// the directory cannot be read.
  void StartAt(const QString& path);
  /// The drive list told of every directory opened here.
  void SetDriveList(DriveList* drives) { drives_ = drives; }

 signals:
  void Change();
  void Failed(const QString& message);

 private:
  std::error_code Fill(const QString& path);

  QString path_;
  DriveList* drives_ = nullptr;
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

 signals:
  void Click();
  void Failed(const QString& message);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::error_code Fill(const QString& path, const QString& keep);

  QStringListModel* model_;
  QString path_;
  bool quiet_ = false;
};

}  // namespace window
