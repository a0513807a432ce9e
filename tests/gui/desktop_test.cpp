// SPDX-License-Identifier: MIT
// The window among other programs: files dropped on it, what a screen reader
// is told, and boxes that take any length of text.

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include "tests/gui/gui_support.h"
#include "window/copy_progress_dialog.h"

using gui_testing::kHeaderBoxes;
using gui_testing::MessageAnswerer;
using gui_testing::WindowFixture;

namespace {

// Sends the window a drag of these URLs and, when it is accepted, their drop,
// as the toolkit delivers them from a file manager. Says whether the drag was
// accepted.
bool Drop(QWidget& window, const QList<QUrl>& urls) {
  // The events hold just a pointer to this data, so it has to outlive both of them. It does,
  // because sendEvent returns after the window has handled the event.
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(200, 300);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  // A drag that is refused is never followed by a drop, so the drop event is not sent here either.
  // True therefore needs both events accepted.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

}  // namespace

// Each test builds its own WindowFixture with a temporary folder, starts the window and then acts
// on it from outside through events, the accessibility interface or key presses. A
// MessageAnswerer, where there is one, collects the message boxes shown while it lives, so an
// empty list of messages means that the window had nothing to report.
class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void ADroppedFileIsChosenAsByHandAndNothingRuns() {
    WindowFixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkpath("songs/old"));
    fixture.WriteFile("songs/b.raw", 10);
    fixture.WriteFile("songs/a.raw", 10);
    fixture.WriteFile("elsewhere.raw", 10);
    fixture.Start();
    MessageAnswerer answerer;

    // Of several, the first local file counts.
    QVERIFY(Drop(*fixture.form,
                 {QUrl(QStringLiteral("https://example.org/x.raw")), QUrl::fromLocalFile(fixture.Path("songs/b.raw")),
                  QUrl::fromLocalFile(fixture.Path("elsewhere.raw"))}));
    // The entries of a newly opened folder arrive later than its path. Names() and FileName() are
    // compared after this wait, since the file can be selected once it is in the list.
    fixture.WaitForLists();
    auto* files = fixture.Find<window::FileList>("File1");
    const QString songs = QDir::cleanPath(fixture.Path("songs"));
    QCOMPARE(files->Path(), songs);
    QCOMPARE(fixture.Find<window::DirList>("Dir1")->Path(), songs);
    QCOMPARE(files->Names(), QStringList({"a.raw", "b.raw"}));
    QCOMPARE(files->FileName(), QStringLiteral("b.raw"));
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("b.raw"));
    // Choosing a file runs neither command. The display would have filled Text3 with the size, and
    // the create would have left a third file in songs, which the listing below would show.
    QVERIFY(fixture.Text("Text3").isEmpty());
    QVERIFY(answerer.messages.empty());
    QCOMPARE(QDir(fixture.Path("songs")).entryList(QDir::Files), QStringList({"a.raw", "b.raw"}));

    // A folder opens, and Text1 keeps the file chosen before.
    QVERIFY(Drop(*fixture.form, {QUrl::fromLocalFile(fixture.Path("songs/old"))}));
    fixture.WaitForLists();
    QCOMPARE(files->Path(), QDir::cleanPath(fixture.Path("songs/old")));
    QVERIFY(files->Names().isEmpty());
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("b.raw"));
    QVERIFY(answerer.messages.empty());
  }

  // Three kinds of drag are refused: URLs with a remote scheme, a list without URLs, and plain
  // text. The folder, Text1 and the messages must all be as they were before.
  void WhatIsNotALocalFileIsRefused() {
    WindowFixture fixture;
    fixture.Start();
    MessageAnswerer answerer;
    const QString before = fixture.Find<window::FileList>("File1")->Path();
    QVERIFY(!Drop(*fixture.form,
                  {QUrl(QStringLiteral("https://example.org/a.wav")), QUrl(QStringLiteral("sftp://host/home/a.wav"))}));
    QVERIFY(!Drop(*fixture.form, {}));
    // Drop sends URLs, so this drag is made by hand. Its text is a full local path, yet text is
    // not taken for a file.
    QMimeData text;
    text.setText(fixture.Path("a.wav"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fixture.form.get(), &enter);
    QVERIFY(!enter.isAccepted());
    QCOMPARE(fixture.Find<window::FileList>("File1")->Path(), before);
    QVERIFY(fixture.Text("Text1").isEmpty());
    QVERIFY(answerer.messages.empty());
  }

  // The URL is local, so the drag and drop are accepted although nothing exists at the path. The
  // failure is told in one message box, and Text1 gets no name.
  void ADroppedPathThatIsGoneGivesTheReason() {
    WindowFixture fixture;
    fixture.Start();
    MessageAnswerer answerer;
    QVERIFY(Drop(*fixture.form, {QUrl::fromLocalFile(fixture.Path("gone/a.raw"))}));
    QCOMPARE(answerer.messages.size(), std::size_t{1});
    // The expected words come from the C++ library's text for the error, so the test does not
    // depend on how the platform phrases it.
    QVERIFY2(answerer.messages.front().text.contains(
                 QString::fromStdString(std::make_error_code(std::errc::no_such_file_or_directory).message())),
             qPrintable(answerer.messages.front().text));
    QVERIFY(fixture.Text("Text1").isEmpty());
  }

  void EveryControlLeavesADropToTheWindow() {
    // The toolkit hands a drop to the innermost widget under the pointer that
    // takes drops; none does but the window itself, so a drop anywhere on it
    // lands there. A text box would otherwise take the file's URL as text.
    WindowFixture fixture;
    fixture.Start();
    QVERIFY(fixture.form->acceptDrops());
    // findChildren searches all levels, so the inner widgets that controls make for themselves,
    // such as the viewport of a list, are checked too.
    for (QWidget* widget : fixture.form->findChildren<QWidget*>()) {
      QVERIFY2(!widget->acceptDrops(), qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
    }
  }

  // A buddy gives its control an accessible name and receives the focus when the label's shortcut
  // is pressed. A wrong pair would make a screen reader announce one box by the label of another.
  void EachLabelIsTheBuddyOfTheControlItNames() {
    WindowFixture fixture;
    fixture.Start();
    const std::pair<const char*, const char*> pairs[] = {
        {"Label2", "TID"},  {"Label3", "TCS"},    {"Label4", "TFMT"},     {"Label5", "TWAV"},
        {"Label6", "TPCM"}, {"Label7", "TPC"},    {"Label8", "TCH"},      {"Label9", "TR"},
        {"Label10", "TB"},  {"Label11", "TBL"},   {"Label12", "TBS"},     {"Label13", "TD"},
        {"Label14", "TS"},  {"Label15", "Text3"}, {"Label1", "Command1"}, {"Label16", "Command2"}};
    for (const auto& [label, buddy] : pairs) {
      QCOMPARE(fixture.Find<QLabel>(label)->buddy(), fixture.Find<QWidget>(buddy));
    }
    QCOMPARE(fixture.Find<QLabel>("Label17")->buddy(), nullptr);
  }

  void TheScreenReaderHearsEachControlByItsName() {
    WindowFixture fixture;
    fixture.Start();
    // A widget without an accessible interface gives an empty name here, so the comparison fails
    // with a message instead of the test crashing on a null pointer.
    auto spoken = [&](const char* name) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(fixture.Find<QWidget>(name));
      return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
    };
    QCOMPARE(spoken("Drive1"), QStringLiteral("Drive"));
    QCOMPARE(spoken("TCS"), QStringLiteral("Chunk Size  FL -8"));
    QCOMPARE(spoken("Command2"), QStringLiteral("Create a header"));
    // A box is told to be labelled by its header label (and by its frame).
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(fixture.Find<QWidget>("TR"));
    QList<QObject*> labels;
    for (const auto& [other, relation] : box->relations(QAccessible::Label)) labels << other->object();
    QVERIFY(labels.contains(fixture.Find<QLabel>("Label9")));
    // Label10 belongs to TB. Finding it here would mean that TR is announced with its neighbour's
    // label as well.
    QVERIFY(!labels.contains(fixture.Find<QLabel>("Label10")));
  }

  void TheScreenReaderHearsTheWindowAsAFrameAndTheBarByWhatItShows() {
    WindowFixture fixture;
    fixture.Start();
    QAccessibleInterface* form = QAccessible::queryAccessibleInterface(fixture.form.get());
    QCOMPARE(form->role(), QAccessible::Window);
    QCOMPARE(form->text(QAccessible::Name), QStringLiteral("Creates WAV file from ANY INPUT FILE"));
    // The dialog is never shown: its progress bar already has its role and name once the dialog is
    // constructed.
    window::CopyProgressDialog dialog(QStringLiteral("WAV Header"), fixture.form.get());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(dialog.findChild<QProgressBar*>());
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Bytes copied"));
  }

  void TextBoxesTakeTextOfAnyLength() {
    WindowFixture fixture;
    fixture.Start();
    // A line edit cuts text at its maximum length, 32,767 characters unless it is raised. With
    // 40,000, a box left at that default fails the size check.
    const QString text(40'000, QLatin1Char('7'));
    for (const char* name : {"Text1", "Text2", "Text3", "Text4"}) {
      fixture.Find<QLineEdit>(name)->setText(text);
      QCOMPARE(fixture.Text(name).size(), 40'000);
    }
    for (const char* name : kHeaderBoxes) {
      fixture.Find<QLineEdit>(name)->setText(text);
      QCOMPARE(fixture.Text(name).size(), 40'000);
    }
    // Typed on at the end, past the toolkit's usual 32,767.
    auto* box = fixture.Find<QLineEdit>("TS");
    box->setFocus();
    // The cursor goes to the end without selecting anything, so the two keys append. The length
    // becomes 40,000 + 2, and the text ends in the last 7 followed by 89.
    box->end(false);
    QTest::keyClicks(box, "89");
    QCOMPARE(fixture.Text("TS").size(), 40'002);
    QVERIFY(fixture.Text("TS").endsWith("789"));
  }

  void AMessageBoxIsWideEnoughForItsCaption() {
    WindowFixture fixture;
    fixture.Start();
    MessageAnswerer answerer;
    int width = 0;
    // The width is taken while the box is on the screen. After it is answered there is no active
    // modal widget left to measure.
    answerer.onShown = [&](const gui_testing::ShownMessage&) { width = QApplication::activeModalWidget()->width(); };
    fixture.form->ShowMessage(QStringLiteral("done!"));
    QCOMPARE(answerer.messages.size(), std::size_t{1});
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The caption is measured in bold, which is usually wider than the normal font, and 60 pixels
    // are demanded beyond it for the rest of the title bar.
    const int caption = QFontMetrics(bold).horizontalAdvance(QStringLiteral("WAV Header"));
    QVERIFY2(width >= caption + 60, qPrintable(QStringLiteral("%1 for a caption of %2").arg(width).arg(caption)));
  }
};

WAVHEADER_GUI_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
