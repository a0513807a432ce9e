// SPDX-License-Identifier: MIT
// Both commands run from the window's buttons on real files: what the boxes
// show, what the message boxes say, and what the window does meanwhile.

#include <QCursor>
#include <QFile>
#include <QPushButton>

#include "tests/gui/gui_support.h"

using gui_testing::kHeaderBoxes;
using gui_testing::MessageAnswerer;
using gui_testing::ShownMessage;
using gui_testing::WindowFixture;

namespace {

// The 44 bytes of a header for 965312 bytes of data. Numbers are little-endian: e4ba0e00 at offset
// 4 is 965348, which is 965312 + 36, and 10b10200 at offset 28 is 176400, which is 44100 * 4. The
// data-driven test below replaces fields in it by offset.
const QByteArray kReferenceHeader = QByteArray::fromHex(
    "52494646e4ba0e0057415645666d74201000000001000200"
    "44ac000010b102000400100064617461c0ba0e00");

// The texts come in the order of kHeaderBoxes, and the expected lists below are written in that
// same order.
QStringList HeaderTexts(const WindowFixture& fixture) {
  QStringList texts;
  for (const char* box : kHeaderBoxes) texts << fixture.Text(box);
  return texts;
}

// Ordered by meaning, not by box number: the file length, the length less 8, the length less 44.
// For 965356 bytes that is 965356, 965348, 965312.
QStringList SizeTexts(const WindowFixture& fixture) {
  return {fixture.Text("Text3"), fixture.Text("Text2"), fixture.Text("Text4")};
}

// The click is delivered directly, and the tests read the results as soon as this returns. A
// command that shows a message box needs a MessageAnswerer in place beforehand, or the box would
// wait for a user.
void Click(const WindowFixture& fixture, const char* button) {
  QTest::mouseClick(fixture.Find<QPushButton>(button), Qt::LeftButton);
}

// Watches the paint events of one box during a command and tells the ones
// that no event loop delivered: those of the forced repaint, painted while
// no message box is open.
class PaintProbe : public QObject {
 public:
  // Holds plain pointers and owns neither widget, so the form must outlive the use of the probe.
  // Qt drops the event filter by itself when the probe is destroyed.
  PaintProbe(QWidget* form, QLineEdit* box) : form_(form), box_(box) { box->installEventFilter(this); }

  bool announced = false;  // the announcement has been closed
  bool finished = false;   // "done!" has been shown
  QStringList textsPaintedInBetween;
  // One entry for each entry of textsPaintedInBetween, taken at the same paint.
  QList<Qt::CursorShape> cursorsInBetween;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An open message box runs its own event loop, which can repaint the form behind it. Looking
    // for a QMessageBox among the form's children leaves those paints out.
    if (watched == box_ && event->type() == QEvent::Paint && announced && !finished &&
        form_->findChildren<QMessageBox*>().isEmpty()) {
      textsPaintedInBetween << box_->text();
      // The override cursor is null when none is set; that is recorded as an arrow, so each paint
      // still gets its entry.
      const QCursor* cursor = QGuiApplication::overrideCursor();
      cursorsInBetween << (cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
    }
    // False lets the event go on to the box, which then paints as usual; the probe only looks on.
    return false;
  }

 private:
  QWidget* form_;
  QLineEdit* box_;
};

}  // namespace

// Each test drives a window of its own: input files are written before Start, so the file list can
// find them, then a name is typed or clicked, and a command button is pressed. The MessageAnswerer
// is made before the click because it has to close the boxes that the command opens. After the
// click the tests compare the boxes, the messages and the files in the folder.
class CommandsThroughTheWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void DisplayShowsTheFirst44BytesBesideTheSizes() {
    WindowFixture fixture;
    fixture.WriteBytes("ref.wav", kReferenceHeader + QByteArray(965'312, 'x'));
    fixture.Start();
    // Text left in a header box beforehand shows that the display replaces what stands there
    // instead of adding to it.
    QTest::keyClicks(fixture.Find<QLineEdit>("TCS"), "typed");
    MessageAnswerer answerer;
    QTest::keyClicks(fixture.Find<QLineEdit>("Text1"), "ref.wav");

    Click(fixture, "Command1");

    QVERIFY(answerer.messages.empty());
    QCOMPARE(HeaderTexts(fixture), QStringList({"RIFF", "965348", "WAVE", "fmt ", "16", "1", "2", "44100", "176400",
                                                "4", "16", "data", "965312"}));
    QCOMPARE(SizeTexts(fixture), QStringList({"965356", "965348", "965312"}));
    QCOMPARE(fixture.shared.Subchunk2Size, 965'312);
  }

  void EveryBoxShowsTheStartOfAWideValue_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("texts");
    // The reference header with one field or more replaced, little-endian.
    auto with = [](std::initializer_list<std::pair<int, QByteArray>> fields) {
      QByteArray header = kReferenceHeader;
      // Each replacement is as long as the bytes it replaces, so the header stays at 44 bytes and
      // later offsets stay valid.
      for (const auto& [offset, bytes] : fields) header.replace(offset, bytes.size(), bytes);
      return header;
    };
    // c7cf is 0xCFC7 = 53191, and 53191 - 65536 = -12345 as a signed 16-bit number.
    QTest::newRow("PCM = 1 of -12345") << with({{20, QByteArray::fromHex("c7cf")}})
                                       << QStringList({"RIFF", "965348", "WAVE", "fmt ", "16", "-12345", "2", "44100",
                                                       "176400", "4", "16", "data", "965312"});
    // eb32a4f8 is 0xF8A432EB, whose top bit is set, so as a signed 32-bit number it is -123456789.
    QTest::newRow("Byte Rate of -123456789") << with({{28, QByteArray::fromHex("eb32a4f8")}})
                                             << QStringList({"RIFF", "965348", "WAVE", "fmt ", "16", "1", "2", "44100",
                                                             "-123456789", "4", "16", "data", "965312"});
    QTest::newRow("16 for PCM of 1,000,000,000") << with({{16, QByteArray::fromHex("00ca9a3b")}})
                                                 << QStringList({"RIFF", "965348", "WAVE", "fmt ", "1000000000", "1",
                                                                 "2", "44100", "176400", "4", "16", "data", "965312"});
    // Only the top bit is set in each number: 0x80000000 in the four-byte fields and 0x8000 in the
    // two-byte ones, which give the longest texts that the boxes have to take.
    QTest::newRow("every number at its least")
        << with({{4, QByteArray::fromHex("00000080")},
                 {16, QByteArray::fromHex("00000080")},
                 {20, QByteArray::fromHex("0080")},
                 {22, QByteArray::fromHex("0080")},
                 {24, QByteArray::fromHex("00000080")},
                 {28, QByteArray::fromHex("00000080")},
                 {32, QByteArray::fromHex("0080")},
                 {34, QByteArray::fromHex("0080")},
                 {40, QByteArray::fromHex("00000080")}})
        << QStringList({"RIFF", "-2147483648", "WAVE", "fmt ", "-2147483648", "-32768", "-32768", "-2147483648",
                        "-2147483648", "-32768", "-32768", "data", "-2147483648"});
  }
  void EveryBoxShowsTheStartOfAWideValue() {
    QFETCH(QByteArray, header);
    QFETCH(QStringList, texts);
    WindowFixture fixture;
    // The 1000 bytes behind the header fix the size boxes at 1044, 1036 and 1000 for every row,
    // whatever sizes the header itself claims.
    fixture.WriteBytes("wide.wav", header + QByteArray(1000, 'x'));
    fixture.Start();
    MessageAnswerer answerer;
    QTest::keyClicks(fixture.Find<QLineEdit>("Text1"), "wide.wav");
    Click(fixture, "Command1");
    QCOMPARE(HeaderTexts(fixture), texts);
    QCOMPARE(SizeTexts(fixture), QStringList({"1044", "1036", "1000"}));
    std::vector<const char*> boxes(kHeaderBoxes.begin(), kHeaderBoxes.end());
    boxes.insert(boxes.end(), {"Text3", "Text2", "Text4"});
    // A line edit scrolls to keep its cursor in view, so a cursor at 0 means that a text too wide
    // for the box shows its beginning, sign included.
    for (const char* box : boxes) QVERIFY2(fixture.Find<QLineEdit>(box)->cursorPosition() == 0, box);
  }

  void AFileThatCannotBeOpenedGivesTheMessageAndChangesNothing() {
    WindowFixture fixture;
    fixture.Start();
    // Every header box gets its own name as text, so a box that was cleared, filled or swapped
    // would show up in the comparison.
    for (const char* box : kHeaderBoxes) QTest::keyClicks(fixture.Find<QLineEdit>(box), box);
    QTest::keyClicks(fixture.Find<QLineEdit>("Text3"), "mine");
    const QStringList before = HeaderTexts(fixture);

    // Text1 is still empty, and both commands must refuse that in the same way.
    for (const char* button : {"Command1", "Command2"}) {
      // A new answerer for each button, so that the count of one message belongs to that button
      // alone.
      MessageAnswerer answerer;
      Click(fixture, button);
      QCOMPARE(answerer.messages.size(), std::size_t{1});
      const ShownMessage& message = answerer.messages.front();
      QCOMPARE(message.text, QStringLiteral("No input file selected!"));
      QCOMPARE(message.caption, QStringLiteral("WAV Header"));
      QCOMPARE(message.icon, QMessageBox::NoIcon);
      QCOMPARE(message.buttons, 1);
      QCOMPARE(HeaderTexts(fixture), before);
      QCOMPARE(SizeTexts(fixture), QStringList({"mine", "", ""}));
    }
    // Hidden files are listed too, so a temporary output left behind by the refused create would
    // be noticed.
    QCOMPARE(QDir(fixture.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  }

  void CreateWritesTheOutputAndShowsItsWorkOnTheWay() {
    WindowFixture fixture;
    fixture.WriteFile("in.bin", 1000);
    fixture.Start();
    fixture.ClickFile("in.bin");
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("in.bin"));

    PaintProbe probe(fixture.form.get(), fixture.Find<QLineEdit>("TCS"));
    MessageAnswerer answerer;
    QStringList behindTheAnnouncement;
    QList<const QCursor*> cursorsAtMessages;
    // Runs while the box is on the screen, which makes it the moment to record the cursor and the
    // texts that stand behind the box.
    answerer.onShown = [&](const ShownMessage& message) {
      cursorsAtMessages << QGuiApplication::overrideCursor();
      if (message.text.startsWith("Will create")) {
        behindTheAnnouncement = SizeTexts(fixture) << fixture.Text("TCS") << fixture.Text("TS");
        // Set while the announcement is still open; the probe's own check for an open message box
        // keeps paints out until it has closed.
        probe.announced = true;
      } else {
        probe.finished = true;
      }
    };

    Click(fixture, "Command2");

    QCOMPARE(answerer.Texts(), QStringList({"Will create header &  make a .WAV for in.bin", "done!"}));
    for (const ShownMessage& message : answerer.messages) QCOMPARE(message.caption, QStringLiteral("WAV Header"));
    // The filled fields stand behind the announcement ...
    QCOMPARE(behindTheAnnouncement, QStringList({"1000", "1036", "1000", "1036", "1000"}));
    // ... and are painted at once after the header is written, with the
    // hourglass showing, while the window takes no events.
    QVERIFY(!probe.textsPaintedInBetween.isEmpty());
    // The first such paint already shows the filled value, 1000 + 36 = 1036, and not an older
    // text.
    QCOMPARE(probe.textsPaintedInBetween.front(), QStringLiteral("1036"));
    QVERIFY(probe.cursorsInBetween.contains(Qt::WaitCursor));
    // The user answers each box with the ordinary pointer, and it stays after.
    QCOMPARE(cursorsAtMessages, QList<const QCursor*>({nullptr, nullptr}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    QCOMPARE(HeaderTexts(fixture), QStringList({"RIFF", "1036", "WAVE", "fmt ", "16", "1", "2", "44100", "176400", "4",
                                                "16", "data", "1000"}));
    QCOMPARE(SizeTexts(fixture), QStringList({"1000", "1036", "1000"}));
    // Each box shows its text from the start.
    for (QLineEdit* box : fixture.form->findChildren<QLineEdit*>()) {
      // Text1 holds the chosen name rather than a result, and a combo box has an inner line edit
      // of its own; neither is put back to the start by the command.
      if (box->objectName() != "Text1" && !box->parentWidget()->inherits("QComboBox")) {
        QVERIFY2(box->cursorPosition() == 0, qPrintable(box->objectName()));
      }
    }

    QFile output(fixture.Path("WAV-HEADER-PLUS-in.bin.WAV"));
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray written = output.readAll();
    QFile input(fixture.Path("in.bin"));
    QVERIFY(input.open(QIODevice::ReadOnly));
    QCOMPARE(written.size(), 1044);
    // 0c040000 is 0x040C = 1036, the 1044 bytes of the output less 8.
    QCOMPARE(written.left(8), QByteArray::fromHex("524946460c040000"));
    // e8030000 is 0x03E8 = 1000, the length of the input.
    QCOMPARE(written.mid(40, 4), QByteArray::fromHex("e8030000"));
    QCOMPARE(written.mid(44), input.readAll());

    // The file list shows the new file, and the chosen one stays chosen.
    fixture.WaitForLists();
    // Looked at only after WaitForLists, since the lists may still be catching up with the new
    // file.
    auto* files = fixture.Find<window::FileList>("File1");
    // The order ignores case: by byte values the capital W would come before the small i.
    QCOMPARE(files->Names(), QStringList({"in.bin", "WAV-HEADER-PLUS-in.bin.WAV"}));
    QCOMPARE(files->FileName(), QStringLiteral("in.bin"));
    QCOMPARE(fixture.Text("Text1"), QStringLiteral("in.bin"));
  }

  void CreateTakesTheHeaderFromTheFieldsAsTheyStandAfterFilling() {
    // Two runs on the same input write the same bytes, whatever the user
    // typed into the header fields in between.
    WindowFixture fixture;
    fixture.WriteFile("x.bin", 10);
    fixture.Start();
    MessageAnswerer answerer;
    QTest::keyClicks(fixture.Find<QLineEdit>("Text1"), "x.bin");
    Click(fixture, "Command2");
    QFile first(fixture.Path("WAV-HEADER-PLUS-x.bin.WAV"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray once = first.readAll();
    first.close();

    // Changes a box that the first run filled; the second run must fill it with 44100 again before
    // it takes the header from the boxes.
    QTest::keyClicks(fixture.Find<QLineEdit>("TR"), "999");
    Click(fixture, "Command2");
    QFile second(fixture.Path("WAV-HEADER-PLUS-x.bin.WAV"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), once);
    QCOMPARE(fixture.Text("TR"), QStringLiteral("44100"));
    // Two messages for each run, the announcement and "done!": the second run replaces the first
    // output without a further question.
    QCOMPARE(answerer.messages.size(), std::size_t{4});
  }
};

WAVHEADER_GUI_TEST_MAIN(CommandsThroughTheWindowTest)
#include "commands_window_test.moc"
