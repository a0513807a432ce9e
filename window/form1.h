// SPDX-License-Identifier: MIT
#pragma once

// Form1, the program's only window: 41 controls built from one table, and
// the six events that the program handles.

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "commands/host.h"
#include "wav/header_fields.h"
#include "wav/wav_header.h"
#include "window/directory_model.h"
#include "window/layout_units.h"
#include "window/long_create.h"
#include "window/names.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace window {

class BackgroundCommand;
class DriveList;
class DirList;
class FileList;

inline constexpr int kControlCount = 41;
extern const std::array<ControlRow, kControlCount> kControls;

inline constexpr const char* kWindowTitle = "Creates WAV file from ANY INPUT FILE";
/// The caption of every message box.
inline constexpr const char* kApplicationTitle = "WAV Header";
/// The client area, in twips.
inline constexpr int kClientWidth = 7755;
inline constexpr int kClientHeight = 8160;

/// The rows of the header's boxes in the table, TID to TS.
std::vector<const ControlRow*> HeaderBoxRows();

class Form1 : public QWidget {
  Q_OBJECT
 public:
  /// Builds every control, all text boxes empty, the lists on the process's
  /// current directory. A create's copy that lasts `progressDelay` shows
  /// its progress.
  explicit Form1(wav::WavHeader& shared, std::chrono::milliseconds progressDelay = kProgressDelay,
                 QWidget* parent = nullptr);

  /// Points the directory list at the folder that holds the program.
  void Load(const QByteArray& programFolder);

  /// Chooses a path as the user would with the lists. A folder is opened in
  /// the drive, folder and file lists. A file's folder is opened so, the file
  /// is selected in the file list as soon as its entries arrive, and its name
  /// goes into Text1 at once; the commands get the file's own bytes. A
  /// relative path is taken from the working folder. A path that cannot be
  /// opened changes nothing and gives the reason.
  std::error_code Choose(const QByteArray& path);

  /// The modal message box with one OK button, no icon and the
  /// application's title as caption.
  void ShowMessage(const QString& prompt);
  /// The same from the event loop, once the shown window is on the screen
  /// where the desktop placed it, so that the box opens over the window.
  void ShowMessageOnceShown(const QString& prompt);

  /// Shows or hides the window. The first time it is shown, once its map
  /// has gone to the display, the captions that do not fit their boxes get
  /// a smaller font and the reference picture its drawing: before the event
  /// loop handles any event, the window's first paint among them, so that
  /// they are there by the time the window is seen.
  void setVisible(bool visible) override;

 protected:
  /// A create that is still copying is cancelled; the window closes at once.
  void closeEvent(QCloseEvent* event) override;
  /// A drop of local files or folders chooses the first of them.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Drive1_Change();
  /// Sets Dir1's Path, raising its Change; reports a folder that cannot be opened.
  void OpenFolder(const QByteArray& path);
  void Dir1_Change();
  void File1_Click();
  void Command1_Click();
  void Command2_Click();

  /// Sizes the window for a client area of `client` pixels and gives the
  /// widget that holds the controls: the window itself where it fits the
  /// screen, else a client area in a scroll area.
  QWidget* MakeClientArea(const QSize& client);
  QWidget* Make(const ControlRow& row, QWidget* parent);
  QLabel* MakeLabel(const ControlRow& row, QWidget* parent);
  QLineEdit* MakeTextBox(const ControlRow& row, QWidget* parent);
  QWidget* MakeFrame(const ControlRow& row, QWidget* parent);
  QPushButton* MakePushButton(const ControlRow& row, QWidget* parent);
  DriveList* MakeDriveList(const ControlRow& row, QWidget* parent);
  DirList* MakeDirList(const ControlRow& row, QWidget* parent);
  FileList* MakeFileList(const ControlRow& row, QWidget* parent);
  QLabel* MakePicture(const ControlRow& row, QWidget* parent);

  /// The captions' fonts and the reference picture.
  void FinishControls();

  template <typename Widget>
  Widget* Control(const char* name) const;
  void SetBuddies();

  friend class BoxHost;
  /// Where a create's progress shows, in the window's coordinates.
  QRect ProgressPlace() const;
  void ReadBoxes(wav::HeaderFieldSet& fields, commands::SizeFields& sizes) const;
  /// The file list's folder, and the name in Text1, as the commands open them.
  std::string SelectedDirectory() const;
  std::string SelectedName() const;
  void WriteBoxes(const wav::HeaderFieldSet& fields, const commands::SizeFields& sizes);

  wav::WavHeader& shared_;
  std::chrono::milliseconds progressDelay_;
  /// The layout's size over the size that the twips were drawn for: the
  /// default font's size over 9 pt, never less than 1, and no more than
  /// the screen has room for.
  qreal scale_;
  DirectoryModel model_;
  /// What the controls of the client area stand in.
  QWidget* client_ = nullptr;
  /// The create command while it runs.
  BackgroundCommand* running_ = nullptr;
  /// FinishControls has run.
  bool finished_ = false;
  /// Either command runs, its message boxes included.
  bool commandRunning_ = false;
  /// The file last chosen in the file list, for as long as Text1 shows it.
  ChosenName chosen_;
  std::vector<QLineEdit*> headerBoxes_;  ///< TID to TS, in the order of wav::kHeaderRows
  DriveList* drive1_ = nullptr;
  DirList* dir1_ = nullptr;
  FileList* file1_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QLineEdit* text3_ = nullptr;
  QLineEdit* text4_ = nullptr;
};

}  // namespace window
