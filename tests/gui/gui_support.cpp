// SPDX-License-Identifier: MIT
#include "tests/gui/gui_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QListView>
#include <QListWidget>

namespace gui_testing {

// Order matters: tests match index i with wav::kHeaderRows[i] and take i and i + 1 as neighbours
// on the screen.
const std::array<const char*, 13> kHeaderBoxes = {"TID", "TCS", "TFMT", "TWAV", "TPCM", "TPC", "TCH",
                                                  "TR",  "TB",  "TBL",  "TBS",  "TD",   "TS"};

// Polls with a timer because a modal box runs its own event loop and holds up the test's code;
// timers still fire inside that loop.
MessageAnswerer::MessageAnswerer() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The cast also gives null when no modal widget is open or it is of another class; the next
    // tick tries again.
    if (box == nullptr || !box->isVisible()) return;
    const ShownMessage shown{box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())};
    // Recorded before onShown runs, so the callback already finds this message in the list.
    messages.push_back(shown);
    if (onShown) onShown(shown);
    // Closes the box through its default button, so everything has to be read from it before this.
    QTest::keyClick(box, Qt::Key_Return);
  });
  timer_.start();
}

QStringList MessageAnswerer::Texts() const {
  QStringList texts;
  for (const ShownMessage& message : messages) texts << message.text;
  return texts;
}

// Makes no window yet, so a test can write files first; Find needs Start to have run.
WindowFixture::WindowFixture() {
  if (!dir.isValid()) qFatal("no temporary folder");
}

void WindowFixture::WriteFile(const QString& name, qint64 size) const {
  QByteArray bytes(size, '\0');
  // Gives 3, 10, 17 and so on. Neighbours differ by 7 modulo 251, and the pattern repeats after
  // 251 bytes.
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  WriteBytes(name, bytes);
}

void WindowFixture::WriteBytes(const QString& name, const QByteArray& bytes) const {
  QFile file(Path(name));
  // WriteOnly empties an existing file; a short write counts as failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write a test file");
}

void WindowFixture::Start(const QString& programFolder) {
  // The window is declared after the header object it is given, so it is destroyed first.
  form = std::make_unique<window::Form1>(shared, progressDelay);
  form->Load(QFile::encodeName(programFolder.isEmpty() ? dir.path() : programFolder));
  form->show();
  // Key events and focus checks need an active window.
  if (!QTest::qWaitForWindowActive(form.get())) qFatal("the window did not become active");
  WaitForLists();
}

void WindowFixture::WaitForLists() const {
  auto* dirs = Find<window::DirList>("Dir1");
  auto* files = Find<window::FileList>("File1");
  // Both lists must be idle at the same moment, within ten seconds.
  if (!QTest::qWaitFor([&] { return !dirs->Pending() && !files->Pending(); }, 10'000)) {
    qFatal("the lists were not filled");
  }
}

void WindowFixture::ClickFile(const QString& name) const {
  auto* files = Find<window::FileList>("File1");
  const qsizetype row = files->Names().indexOf(name);
  if (row < 0) qFatal("no file %s in the list", qPrintable(name));
  const QModelIndex index = files->model()->index(static_cast<int>(row), 0);
  // A row out of view has no clickable place in the viewport, so it is scrolled in first.
  files->scrollTo(index);
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(index).center());
}

void WindowFixture::OpenDirectory(const QString& entry) const {
  auto* dirs = Find<window::DirList>("Dir1");
  const QList<QListWidgetItem*> found = dirs->findItems(entry, Qt::MatchExactly);
  if (found.isEmpty()) qFatal("no entry %s in the directory list", qPrintable(entry));
  // Where several entries share the text, the last one is opened.
  dirs->scrollToItem(found.back());
  // The events of a real double-click: press, release, double-click, release.
  const QPoint at = dirs->visualItemRect(found.back()).center();
  QTest::mousePress(dirs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(dirs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(dirs->viewport(), Qt::LeftButton, {}, at);
  WaitForLists();
}

QStringList WindowFixture::DirectoryEntries() const {
  auto* dirs = Find<window::DirList>("Dir1");
  QStringList entries;
  for (int i = 0; i < dirs->count(); ++i) entries << dirs->item(i)->text();
  return entries;
}

}  // namespace gui_testing
