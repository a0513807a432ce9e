// SPDX-License-Identifier: MIT
#pragma once

// The model behind the drive, folder and file lists: the volumes, the folder
// that each drive had open last, and the two folders shown with their
// entries. It knows no widget; the lists only watch it.
//
// QFileSystemModel is not used: it keeps names as text, which loses the bytes
// of a name that is not UTF-8; it sorts by the locale's collation, which
// differs from machine to machine; and it reports a folder only after
// reading it, while the folder list must know at once whether a folder opens,
// so that its Change can follow before the call returns.

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <system_error>
#include <vector>

#include "window/directory_read.h"
#include "window/volumes.h"

namespace window {

/// One folder and its entries. The folder is opened at once, so that the
/// path changes, or the failure is known, before Open returns; the entries
/// arrive later from a worker thread.
class Listing : public QObject {
  Q_OBJECT
 public:
  explicit Listing(QObject* parent = nullptr);

  /// Opens the folder: Opened at once, Arrived when its entries are read. A
  /// folder that cannot be opened changes nothing.
  std::error_code Open(const QByteArray& path);
  /// Moves to the other listing's folder and takes its read, done or under
  /// way, so that one read of the folder serves both.
  void Follow(const Listing& other);
  /// Reads the same folder again; the entries shown stay until the new ones
  /// arrive. A folder that can no longer be opened changes nothing.
  std::error_code Reread();

  /// The folder, absolute and in normal form; empty until one is opened.
  const QByteArray& Path() const { return path_; }
  /// Whether the entries are still being read.
  bool Pending() const { return pending_; }
  /// The entries as they last arrived; none between Opened and Arrived.
  const DirectoryEntries& Entries() const { return entries_->entries; }

 signals:
  /// The folder has changed; it has no entries yet.
  void Opened();
  /// The entries have arrived.
  void Arrived();
  /// The entries could not all be read; raised before Arrived.
  void Failed(const QString& message);

 private:
  void Await(const QFuture<DirectoryReadPtr>& read);
  void Done();

  QByteArray path_;
  QFuture<DirectoryReadPtr> read_;
  QFutureWatcher<DirectoryReadPtr> watcher_;
  DirectoryReadPtr entries_;
  bool pending_ = false;
};

/// The state of the three lists: the volumes and each one's last folder for
/// the drive list, the folder list's folder, and the file list's folder.
class DirectoryModel {
 public:
  explicit DirectoryModel(std::vector<Volume> volumes);

  const std::vector<Volume>& Volumes() const { return volumes_; }
  /// The drive that holds the path.
  QByteArray DriveOf(const QByteArray& path) const { return drives_.DriveOf(path); }
  /// The folder that choosing the drive opens.
  QByteArray CurrentDirectory(const QByteArray& drive) const { return drives_.CurrentDirectory(drive); }

  /// Opens a folder in the folder list, and remembers it as its drive's.
  std::error_code OpenFolder(const QByteArray& path);

  Listing& Folders() { return folders_; }
  const Listing& Folders() const { return folders_; }
  Listing& Files() { return files_; }
  const Listing& Files() const { return files_; }

 private:
  std::vector<Volume> volumes_;
  DriveDirectories drives_;
  Listing folders_;
  Listing files_;
};

}  // namespace window
