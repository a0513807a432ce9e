// SPDX-License-Identifier: MIT
#pragma once

// The three lists that choose the input file, as thin views: the drive list
// shows the volumes that it is given; the folder list and the file list each
// watch a Listing and show what it holds. None of them reads a folder: a
// choice of the user is raised as a signal, and Form1 decides what follows.

#include <QByteArray>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <vector>

#include "window/directory_model.h"
#include "window/volumes.h"

namespace window {

/// `Drive1`: a drop-down list of the volumes. Its Drive is the mount path of
/// the entry shown; picking another entry raises Change.
class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);

  void SetVolumes(const std::vector<Volume>& volumes);
  QByteArray Drive() const;
  /// Shows the drive, without raising Change.
  void ShowDrive(const QByteArray& drive);

 signals:
  void Change();
};

/// `Dir1`: the path from the root down to the listing's folder, one entry per
/// level, followed by the folder's subfolders once they have arrived.
/// Opening an entry (double-click or Enter) raises Chosen with its path;
/// highlighting one changes nothing.
class DirList : public QListWidget {
  Q_OBJECT
 public:
  explicit DirList(QWidget* parent = nullptr);
  /// Ends the view inside the frame this much earlier on each side.
  void SetViewMargins(const QMargins& margins) { setViewportMargins(margins); }

  /// The listing to show; it must outlive the list.
  void SetListing(const Listing* listing);
  /// The folder shown, which is the listing's.
  QByteArray Path() const { return listing_ != nullptr ? listing_->Path() : QByteArray(); }
  bool Pending() const { return listing_ != nullptr && listing_->Pending(); }

 signals:
  void Chosen(const QByteArray& path);

 private:
  void ShowPath();
  void ShowSubdirectories();

  const Listing* listing_ = nullptr;
};

/// `File1`: the files of the listing's folder. Selecting one, by mouse or by
/// keyboard, raises Click; so does a click on the entry already selected.
class FileList : public QListView {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);
  /// Ends the view inside the frame this much earlier on each side.
  void SetViewMargins(const QMargins& margins) { setViewportMargins(margins); }

  /// The listing to show; it must outlive the list.
  void SetListing(const Listing* listing);
  /// The folder shown, which is the listing's.
  QByteArray Path() const { return listing_ != nullptr ? listing_->Path() : QByteArray(); }
  bool Pending() const { return listing_ != nullptr && listing_->Pending(); }

  /// The selected file's name without folder, as the file system spells it;
  /// empty when none is selected.
  QByteArray FileName() const;
  /// The shown form of every file, top to bottom.
  QStringList Names() const;
  /// Selects the file without raising Click, now or, while the files are
  /// still being read, as soon as they arrive.
  void Select(const QByteArray& name);

 signals:
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Clear();
  void Show();
  void SelectQuietly(const QByteArray& name);

  class Model;
  Model* model_;
  const Listing* listing_ = nullptr;
  /// The file to select when the files arrive.
  QByteArray wanted_;
  bool quiet_ = false;
};

}  // namespace window
