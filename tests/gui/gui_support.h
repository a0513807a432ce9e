// SPDX-License-Identifier: MIT
#pragma once

// What the window tests share: a shown Form1 on a folder of its own, and a
// hand that answers the message boxes that the window opens.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "wav/wav_header.h"
#include "window/drive_list_accessible.h"
#include "window/form1.h"
#include "window/list_views.h"
#include "window/window_accessible.h"

namespace gui_testing {

/// One message box as the user saw it.
struct ShownMessage {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

/// Closes every message box that opens while it lives, as a user pressing
/// Enter would, and records what each one showed. `onShown` runs while the
/// box is still open.
class MessageAnswerer : public QObject {
 public:
  MessageAnswerer();

  std::vector<ShownMessage> messages;
  std::function<void(const ShownMessage&)> onShown;
  QStringList Texts() const;

 private:
  QTimer timer_;
};

/// A folder with files, and a shown window whose program folder it is.
class WindowFixture {
 public:
  WindowFixture();

  /// Writes a file of `size` bytes that differ from their neighbours.
  void WriteFile(const QString& name, qint64 size) const;
  void WriteBytes(const QString& name, const QByteArray& bytes) const;
  QString Path(const QString& name) const { return dir.filePath(name); }

  /// Builds the window, runs Load on the folder (or `programFolder`), shows it
  /// and waits until it has the keyboard focus and its lists are filled.
  void Start(const QString& programFolder = {});
  /// Waits until the directory list and the file list show their entries.
  void WaitForLists() const;

  template <typename Widget>
  Widget* Find(const char* name) const {
    auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) qFatal("no control %s", name);
    return widget;
  }
  QString Text(const char* box) const { return Find<QLineEdit>(box)->text(); }

  /// Selects a file of the file list with a mouse click.
  void ClickFile(const QString& name) const;
  /// Opens an entry of the directory list with a double-click, and waits
  /// until the lists are filled.
  void OpenDirectory(const QString& entry) const;
  /// The texts of the directory list's entries, top to bottom.
  QStringList DirectoryEntries() const;

  QTemporaryDir dir;
  wav::WavHeader shared;
  /// How long a create's copy runs before the window shows its progress.
  std::chrono::milliseconds progressDelay = window::kProgressDelay;
  std::unique_ptr<window::Form1> form;
};

/// The 13 header boxes, top to bottom.
extern const std::array<const char*, 13> kHeaderBoxes;

}  // namespace gui_testing

/// main() for a window test: the offscreen platform unless another is asked
/// for, and a private runtime folder so that the toolkit does not complain.
#define WAVHEADER_GUI_TEST_MAIN(TestClass)                                                                           \
  int main(int argc, char* argv[]) {                                                                                 \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                                                            \
      qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
    }                                                                                                                \
    QTemporaryDir runtime;                                                                                           \
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); \
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());                                                        \
    QApplication application(argc, argv);                                                                            \
    QAccessible::installFactory(&window::DriveListAccessible::Create);                                               \
    QAccessible::installFactory(&window::WindowAccessible::Create);                                                  \
    TestClass test;                                                                                                  \
    return QTest::qExec(&test, argc, argv);                                                                          \
  }
