// SPDX-License-Identifier: MIT
// A create that copies off the window's thread: its messages still come on
// the window's thread, a stop asked for at a progress report removes the
// output, closing the window stops it, and the progress dialog's ways out.

#include "window/long_create.h"

#include <fcntl.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <array>
#include <functional>

#include "commands/create_command.h"
#include "tests/gui/gui_support.h"
#include "window/background_command.h"
#include "window/copy_progress_dialog.h"
#include "window/message_box.h"

using gui_testing::MessageAnswerer;
using gui_testing::ShownMessage;
using gui_testing::WindowFixture;

namespace {

// A host on the window's thread that records what the command asked of it,
// and on which thread.
class RecordingHost final : public commands::Host {
 public:
  void ShowMessage(const commands::Message& message) override {
    messages.push_back(message.text);
    onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
  }
  void Repaint() override {
    ++repaints;
    onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
  }

  std::vector<std::string> messages;
  int repaints = 0;
  bool onWindowThread = true;
};

const char* const kOutput = "WAV-HEADER-PLUS-in.bin.WAV";

// The window's controls that a copy leaves in view: the lists, the size
// boxes and the header's boxes, on the screen.
std::vector<std::pair<QString, QRect>> WatchedControls(const WindowFixture& fixture) {
  std::vector<std::pair<QString, QRect>> places;
  std::vector<const char*> names = {"Drive1", "Dir1", "File1", "Text3", "Text2", "Text4"};
  names.insert(names.end(), gui_testing::kHeaderBoxes.begin(), gui_testing::kHeaderBoxes.end());
  for (const char* name : names) {
    auto* control = fixture.Find<QWidget>(name);
    places.emplace_back(QString::fromLatin1(name), QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
  }
  return places;
}

// Asks the window to close as the window system does when the user clicks
// its close button: a modal window that blocks it refuses the request.
void CloseAsTheDesktopDoes(QWidget& window) {
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
}

// A window on a folder with a sparse input of 1 GiB, read fast but still
// long enough to copy that its progress dialog appears while it runs; the
// dialog appears as soon as the copy begins.
struct LargeInput {
  LargeInput() {
    fixture.progressDelay = std::chrono::milliseconds(0);
    QFile input(fixture.Path(QStringLiteral("in.bin")));
    if (!input.open(QIODevice::WriteOnly) || !input.resize(kLength)) qFatal("cannot make the input");
    input.close();
    fixture.Start();
    fixture.ClickFile(QStringLiteral("in.bin"));
  }
  // Presses Create; `during` runs once, while the progress dialog shows and
  // so while the copy runs. Says whether it ran.
  bool Create(const std::function<void(window::CopyProgressDialog&)>& during) {
    bool ran = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = fixture.form->findChild<window::CopyProgressDialog*>();
      if (ran || dialog == nullptr || !dialog->isVisible()) return;
      ran = true;
      during(*dialog);
    });
    watch.start(1);
    QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);
    return ran;
  }
  // The files of the folder, hidden ones too.
  QStringList Files() const { return QDir(fixture.dir.path()).entryList(QDir::Files | QDir::Hidden); }

  static constexpr qint64 kLength = qint64{1} << 30;
  WindowFixture fixture;
};

// A plain window of 400 x 300 pixels on the screen, for a dialog to stand
// over.
struct ShownWindow {
  ShownWindow() {
    widget.resize(400, 300);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) qFatal("the window was not shown");
  }
  QWidget widget;
};

// A progress dialog shown over a window of its own, with Cancel focused,
// and how often it has been rejected.
struct ShownDialog {
  ShownDialog() {
    parent.show();
    dialog.ShowOver(parent, parent.rect());
    if (!QTest::qWaitForWindowActive(&dialog)) qFatal("the dialog did not become active");
    QObject::connect(&dialog, &QDialog::rejected, [this] { ++rejected; });
  }
  QWidget parent;
  window::CopyProgressDialog dialog{QStringLiteral("WAV Header"), &parent};
  int rejected = 0;
};

// When a widget was first shown, in milliseconds after the clock was made;
// -1 while it has not been.
class ShowClock : public QObject {
 public:
  explicit ShowClock(QWidget& widget) {
    started_.start();
    widget.installEventFilter(this);
  }
  qint64 shownAfter = -1;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && shownAfter < 0) shownAfter = started_.elapsed();
    return false;
  }

 private:
  QElapsedTimer started_;
};

}  // namespace

class LongCreateTest : public QObject {
  Q_OBJECT

 private slots:
  void ACreateWhoseHostCancelsAtTheFirstReportLeavesNoOutput() {
    // 6 MiB: the copy reports at least once before its end.
    constexpr qint64 kLength = qint64{6} << 20;
    WindowFixture fixture;
    fixture.WriteFile("in.bin", kLength);
    RecordingHost host;
    const std::string directory = QFile::encodeName(fixture.dir.path()).toStdString();
    window::BackgroundCommand command(host,
                                      [&](commands::Host& on) { commands::RunCreateCommand(directory, "in.bin", on); });
    // Every report from now on answers "stop", the first one included.
    command.Cancel();
    QVERIFY(command.Run());

    QCOMPARE(host.messages, (std::vector<std::string>{"Will create header &  make a .WAV for in.bin",
                                                      commands::kCreateCancelledMessage}));
    QCOMPARE(host.repaints, 1);
    QVERIFY(host.onWindowThread);
    const window::CopiedBytes copied = command.Copied();
    QCOMPARE(copied.total, kLength);
    QVERIFY2(copied.copied > 0 && copied.copied < kLength, qPrintable(QString::number(copied.copied)));
    QVERIFY(!QFile::exists(fixture.Path(kOutput)));
    QCOMPARE(QFileInfo(fixture.Path("in.bin")).size(), kLength);
  }

  void ACreateThatEndsSoonShowsNoProgress() {
    WindowFixture fixture;
    fixture.WriteFile("in.bin", 1000);
    fixture.Start();
    fixture.ClickFile("in.bin");
    MessageAnswerer answerer;
    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = fixture.form->findChild<window::CopyProgressDialog*>();
      progressShown = progressShown || (dialog != nullptr && dialog->isVisible());
    });
    watch.start(1);
    QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(answerer.Texts(), QStringList({"Will create header &  make a .WAV for in.bin", "done!"}));
    QVERIFY(!progressShown);
    QCOMPARE(QFileInfo(fixture.Path(kOutput)).size(), 1044);
  }

  void ClosingTheWindowDuringACreateStopsItAndRemovesTheOutput() {
    WindowFixture fixture;
    fixture.WriteFile("in.bin", 1000);
    fixture.Start();
    fixture.ClickFile("in.bin");
    MessageAnswerer answerer;
    // The window is closed while the announcement waits for its answer;
    // the command goes on once it is answered, and is stopped.
    answerer.onShown = [&](const ShownMessage&) { fixture.form->close(); };
    QTest::mouseClick(fixture.Find<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(answerer.Texts(), QStringList({"Will create header &  make a .WAV for in.bin"}));
    QVERIFY(!fixture.form->isVisible());
    QVERIFY(!QFile::exists(fixture.Path(kOutput)));
  }

  void TheDialogShowsBytesAndPerCent_data() {
    QTest::addColumn<qint64>("copied");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bar");
    QTest::newRow("nothing yet") << qint64{0} << qint64{2'000'000'000} << "0 of 2,000,000,000 bytes copied (0%)" << 0;
    QTest::newRow("a step") << qint64{4'194'304} << qint64{10'485'760} << "4,194,304 of 10,485,760 bytes copied (40%)"
                            << 400;
    // Whole per cents rounded down: 100% only when every byte is there.
    QTest::newRow("one byte short") << qint64{2'147'483'610} << qint64{2'147'483'611}
                                    << "2,147,483,610 of 2,147,483,611 bytes copied (99%)" << 999;
    QTest::newRow("every byte") << qint64{2'147'483'611} << qint64{2'147'483'611}
                                << "2,147,483,611 of 2,147,483,611 bytes copied (100%)" << 1000;
  }
  void TheDialogShowsBytesAndPerCent() {
    QFETCH(qint64, copied);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QFETCH(int, bar);
    QWidget parent;
    window::CopyProgressDialog dialog(QStringLiteral("WAV Header"), &parent);
    dialog.SetCopied(copied, total);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("WAV Header"));
    QCOMPARE(dialog.findChild<QLabel*>()->text(), text);
    auto* progress = dialog.findChild<QProgressBar*>();
    QCOMPARE(progress->value() * 1000 / progress->maximum(), bar);
  }

  void CancelSpaceEscapeAndClosingTheDialogAllCancel_data() {
    QTest::addColumn<QString>("way");
    for (const char* way : {"click on Cancel", "Space on Cancel", "Escape", "closed"}) QTest::newRow(way) << way;
  }
  void CancelSpaceEscapeAndClosingTheDialogAllCancel() {
    QFETCH(QString, way);
    ShownDialog shown;
    QWidget* cancel = shown.dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    QCOMPARE(QApplication::focusWidget(), cancel);
    if (way == "click on Cancel") QTest::mouseClick(cancel, Qt::LeftButton);
    if (way == "Space on Cancel") QTest::keyClick(cancel, Qt::Key_Space);
    if (way == "Escape") QTest::keyClick(cancel, Qt::Key_Escape);
    if (way == "closed") QVERIFY(shown.dialog.close());
    QCOMPARE(shown.rejected, 1);
    QVERIFY(!shown.dialog.isVisible());
  }

  void ReturnEnterAndRepeatingKeysDoNotCancel_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("repeating");
    QTest::newRow("Return") << int{Qt::Key_Return} << false;
    QTest::newRow("Enter") << int{Qt::Key_Enter} << false;
    // A key held down since the box before: only its repeats arrive.
    QTest::newRow("Return repeating") << int{Qt::Key_Return} << true;
    QTest::newRow("Escape repeating") << int{Qt::Key_Escape} << true;
    QTest::newRow("Space repeating") << int{Qt::Key_Space} << true;
  }
  void ReturnEnterAndRepeatingKeysDoNotCancel() {
    QFETCH(int, key);
    QFETCH(bool, repeating);
    ShownDialog shown;
    QWidget* cancel = QApplication::focusWidget();
    QCOMPARE(cancel, shown.dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : key == Qt::Key_Escape ? QString() : "\r";
    for (int i = 0; i < 3; ++i) {
      for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text, repeating);
        QApplication::sendEvent(cancel, &event);
      }
    }
    QCOMPARE(shown.rejected, 0);
    QVERIFY(shown.dialog.isVisible());
    // The keys did reach the dialog, which still takes Escape.
    QTest::keyClick(cancel, Qt::Key_Escape);
    QCOMPARE(shown.rejected, 1);
  }

  void TheDialogBlocksNoWindow() {
    ShownDialog shown;
    QCOMPARE(shown.dialog.windowModality(), Qt::NonModal);
    QCOMPARE(QGuiApplication::modalWindow(), nullptr);
  }

  void TheDialogAppearsAfterItsDelay_data() {
    QTest::addColumn<int>("delay");
    QTest::newRow("0 ms") << 0;
    QTest::newRow("150 ms") << 150;
    QTest::newRow("600 ms") << 600;
  }
  void TheDialogAppearsAfterItsDelay() {
    QFETCH(int, delay);
    ShownWindow shown;
    QWidget& window = shown.widget;
    RecordingHost host;
    window::BackgroundCommand command(host, [](commands::Host&) {});
    window::CopyWatch watch(window, QRect(0, 0, 400, 300), false, std::chrono::milliseconds(delay));
    watch.Follow(command);
    auto* dialog = window.findChild<window::CopyProgressDialog*>();
    QVERIFY(dialog != nullptr);
    ShowClock clock(*dialog);
    watch.Start(1000);
    QVERIFY(!dialog->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10'000 + delay));
    QVERIFY2(clock.shownAfter >= delay, qPrintable(QString::number(clock.shownAfter)));
    watch.Stop();
    QVERIFY(!dialog->isVisible());
  }

  void TheDialogIsAsWideAsAMessageBoxWithItsCaption() {
    // Under a window manager a narrower dialog cut its caption to "WAV...ader".
    ShownWindow shown;
    QWidget& parent = shown.widget;
    MessageAnswerer answerer;
    int boxWidth = 0;
    answerer.onShown = [&](const ShownMessage&) { boxWidth = QApplication::activeModalWidget()->width(); };
    window::ShowMessageBox(QStringLiteral("WAV Header"), QStringLiteral("done!"), parent);
    window::CopyProgressDialog dialog(QStringLiteral("WAV Header"), &parent);
    dialog.ShowOver(parent, parent.rect());
    QVERIFY(boxWidth > 0);
    QVERIFY2(dialog.width() >= boxWidth, qPrintable(QStringLiteral("%1 < %2").arg(dialog.width()).arg(boxWidth)));
  }

  void TheDialogDoesNotAppearAfterACancelBeforeItsDelay() {
    ShownWindow shown;
    QWidget& window = shown.widget;
    RecordingHost host;
    window::BackgroundCommand command(host, [](commands::Host&) {});
    constexpr int kDelay = 50;
    window::CopyWatch watch(window, QRect(0, 0, 400, 300), false, std::chrono::milliseconds(kDelay));
    watch.Follow(command);
    auto* dialog = window.findChild<window::CopyProgressDialog*>();
    ShowClock clock(*dialog);
    watch.Start(1000);
    command.Cancel();
    // A timer due after the dialog's: the toolkit fires timers in the order
    // in which they fall due.
    QTimer after;
    after.setSingleShot(true);
    after.setTimerType(Qt::PreciseTimer);
    QSignalSpy passed(&after, &QTimer::timeout);
    after.start(kDelay + 1);
    QVERIFY(passed.wait(10'000));
    QCOMPARE(clock.shownAfter, qint64{-1});
    QVERIFY(!dialog->isVisible());
  }

  void TheDialogHasGoneWhenTheCommandsMessageOpens() {
    // The last message of a copy that the dialog followed, "done!" or why it
    // stopped, opens over the window with no dialog left beside it.
    WindowFixture fixture;
    fixture.Start();
    window::Form1& form = *fixture.form;
    RecordingHost relayed;
    window::BackgroundCommand command(relayed, [](commands::Host&) {});
    window::CopyWatch watch(form, form.rect(), false, std::chrono::milliseconds(0));
    watch.Follow(command);
    auto* dialog = form.findChild<window::CopyProgressDialog*>();
    watch.Start(1000);
    QVERIFY(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10'000));
    wav::HeaderFieldSet fields;
    commands::SizeFields sizes;
    window::BoxHost host(form, fields, sizes, false, &watch);
    MessageAnswerer answerer;
    bool dialogShown = true;
    answerer.onShown = [&](const ShownMessage&) { dialogShown = dialog->isVisible(); };
    host.ShowMessage(commands::Done());
    QCOMPARE(answerer.Texts(), QStringList({"done!"}));
    QVERIFY(!dialogShown);
  }

  void TheDialogStandsOverTheWindowBesideWhatTheCopyFills() {
    LargeInput large;
    MessageAnswerer answerer;
    QRect placed;
    QRect window;
    std::vector<std::pair<QString, QRect>> watched;
    QVERIFY(large.Create([&](window::CopyProgressDialog& dialog) {
      placed = dialog.frameGeometry();
      window = QRect(large.fixture.form->mapToGlobal(QPoint(0, 0)), large.fixture.form->size());
      watched = WatchedControls(large.fixture);
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }));
    QVERIFY2(
        window.contains(placed),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    for (const auto& [name, place] : watched) QVERIFY2(!place.intersects(placed), qPrintable(name));
    // Wide enough for its caption beside a window manager's buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY(placed.width() >= QFontMetrics(bold).horizontalAdvance(QStringLiteral("WAV Header")) + 60);
    QCOMPARE(answerer.Texts(),
             QStringList({"Will create header &  make a .WAV for in.bin", commands::kCreateCancelledMessage}));
    QCOMPARE(large.Files(), QStringList({"in.bin"}));
  }

  // A FIFO at the output's name whose reader never reads holds the copy's
  // write in the kernel, where no progress report comes: Cancel must end
  // that wait, not only the next report.
  void CancelEndsAWriteThatWaitsForItsReader() {
    LargeInput large;
    const QByteArray fifo = QFile::encodeName(large.fixture.Path(QString::fromLatin1(kOutput)));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    const auto page = static_cast<int>(::sysconf(_SC_PAGESIZE));
    const auto held = [reader] {
      int queued = 0;
      return ::ioctl(reader, FIONREAD, &queued) == 0 ? queued : -1;
    };
    // Should the wait never end, the FIFO is read from then on, so that the
    // copy goes on to a progress report and the test fails instead of
    // hanging.
    bool drained = false;
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] {
      std::array<char, 65536> bytes{};
      while (::read(reader, bytes.data(), bytes.size()) > 0) {
      }
    });
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] {
      drained = true;
      drain.start(1);
    });
    MessageAnswerer answerer;
    int queued = -1;
    QVERIFY(large.Create([&](window::CopyProgressDialog& dialog) {
      // The copy has filled the FIFO, and so waits for room: every page of
      // the pipe holds bytes, the first only the header's.
      QElapsedTimer waited;
      waited.start();
      while ((queued = held()) <= capacity - page && waited.elapsed() < 10000) QTest::qWait(1);
      late.start(20000);
      QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }));
    late.stop();
    drain.stop();
    ::close(reader);
    QVERIFY2(queued > capacity - page, qPrintable(QString::number(queued)));
    QVERIFY2(!drained, "the copy went on waiting for the reader after Cancel");
    QCOMPARE(answerer.Texts(),
             QStringList({"Will create header &  make a .WAV for in.bin", commands::kCreateCancelledKeptMessage}));
  }

  void TheWindowDropsKeysAndClicksDuringACopy() {
    LargeInput large;
    MessageAnswerer answerer;
    QStringList during;
    QVERIFY(large.Create([&](window::CopyProgressDialog& dialog) {
      const WindowFixture& fixture = large.fixture;
      QTest::keyClicks(fixture.Find<QLineEdit>("Text1"), "typed");
      QTest::keyClicks(fixture.Find<QLineEdit>("TID"), "typed");
      // Display would read the input's first bytes into the header's boxes.
      QTest::mouseClick(fixture.Find<QPushButton>("Command1"), Qt::LeftButton);
      QTest::keyClick(fixture.Find<QPushButton>("Command1"), Qt::Key_Space);
      during << fixture.Text("Text1") << fixture.Text("TID") << fixture.Text("TCS");
      QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }));
    QCOMPARE(during, QStringList({"in.bin", "RIFF", "1073741860"}));
    QCOMPARE(answerer.Texts(),
             QStringList({"Will create header &  make a .WAV for in.bin", commands::kCreateCancelledMessage}));
    QCOMPARE(large.Files(), QStringList({"in.bin"}));
  }

  void AScreenReadersPressStartsNothingDuringACopy() {
    // A screen reader presses a button through its accessible action, which
    // clicks it directly: no input event, so no input barrier sees it.
    LargeInput large;
    MessageAnswerer answerer;
    QStringList clicks;
    QStringList during;
    QVERIFY(large.Create([&](window::CopyProgressDialog& dialog) {
      const WindowFixture& fixture = large.fixture;
      for (const char* name : {"Command2", "Command1"}) {
        auto* button = fixture.Find<QPushButton>(name);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press may click at once, or once the button has shown itself down.
        if (clicked.count() == 1 || clicked.wait(5000)) clicks << QString::fromLatin1(name);
      }
      during << fixture.Text("TID") << fixture.Text("TCS");
      QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }));
    // Both buttons were pressed; neither started anything.
    QCOMPARE(clicks, QStringList({"Command2", "Command1"}));
    QCOMPARE(during, QStringList({"RIFF", "1073741860"}));
    QCOMPARE(answerer.Texts(),
             QStringList({"Will create header &  make a .WAV for in.bin", commands::kCreateCancelledMessage}));
    QCOMPARE(large.Files(), QStringList({"in.bin"}));
  }

  void AClickOnTheWindowDuringACopyLeavesTheFocusWhereItWas() {
    LargeInput large;
    window::Form1& form = *large.fixture.form;
    MessageAnswerer answerer;
    QWidget* focused = nullptr;
    QVERIFY(large.Create([&](window::CopyProgressDialog& dialog) {
      // As the window system delivers a click: to the window, where the
      // name box is.
      auto* text1 = large.fixture.Find<QLineEdit>("Text1");
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, text1->mapTo(&form, text1->rect().center()));
      focused = form.focusWidget();
      QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }));
    // The click on Create gave it the focus, and there it stays.
    QCOMPARE(focused, large.fixture.Find<QWidget>("Command2"));
    QCOMPARE(form.focusWidget(), large.fixture.Find<QWidget>("Command2"));
  }

  void ClosingTheWindowMidCopyStopsItAndRemovesItsFile_data() {
    QTest::addColumn<bool>("withDialog");
    QTest::newRow("before the dialog appears") << false;
    QTest::newRow("while the dialog shows") << true;
  }
  void ClosingTheWindowMidCopyStopsItAndRemovesItsFile() {
    QFETCH(bool, withDialog);
    LargeInput large;
    window::Form1& form = *large.fixture.form;
    MessageAnswerer answerer;
    if (withDialog) {
      QVERIFY(large.Create([&](window::CopyProgressDialog&) { CloseAsTheDesktopDoes(form); }));
    } else {
      // No dialog in an hour; the close comes as soon as the announcement
      // has been answered, as the copy begins.
      large.fixture.form.reset();
      large.fixture.progressDelay = std::chrono::hours(1);
      large.fixture.Start();
      large.fixture.ClickFile(QStringLiteral("in.bin"));
      QTimer close;
      close.setSingleShot(true);
      QObject::connect(&close, &QTimer::timeout, [&] { CloseAsTheDesktopDoes(*large.fixture.form); });
      answerer.onShown = [&](const ShownMessage&) { close.start(0); };
      QVERIFY(!large.Create([](window::CopyProgressDialog&) {}));
    }
    QVERIFY(!large.fixture.form->isVisible());
    // Closing says nothing more: the program ends.
    QCOMPARE(answerer.Texts(), QStringList({"Will create header &  make a .WAV for in.bin"}));
    QCOMPARE(large.Files(), QStringList({"in.bin"}));
  }

  void TheEventLoopQuittingWhileABoxWaitsEndsTheCreate() {
    // As at the end of a session: the program's event loop is told to quit
    // while the announcement waits for its answer.
    LargeInput large;
    MessageAnswerer answerer;
    answerer.onShown = [](const ShownMessage&) { QCoreApplication::exit(0); };
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout,
                     [&] { QTest::mouseClick(large.fixture.Find<QPushButton>("Command2"), Qt::LeftButton); });
    click.start(0);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(answerer.Texts(), QStringList({"Will create header &  make a .WAV for in.bin"}));
    QCOMPARE(large.Files(), QStringList({"in.bin"}));
  }
};

WAVHEADER_GUI_TEST_MAIN(LongCreateTest)
#include "long_create_test.moc"
