// SPDX-License-Identifier: MIT
// The window itself: its controls, focus order, keys, and the reference picture.

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "tests/gui/gui_support.h"
#include "window/reference_picture.h"

using gui_testing::kHeaderBoxes;
using gui_testing::MessageAnswerer;
using gui_testing::WindowFixture;

namespace {

// The 41 controls as the layout draws them, in pixels at 96 dots per inch.
struct Expected {
  // Object name. It finds the control in the window and labels its data row in the test output.
  const char* name;
  // Object name of the parent. x and y count from this parent's corner, so TID at 112, 32 is
  // measured inside Frame1, not from the window's edge.
  const char* parent;
  int x, y, width, height;  // height 0: the toolkit's own
  const char* caption;      // nullptr: a control without a caption
};

// The table is also the full inventory: WindowHoldsTheseControlsAndNoOthers compares these names
// with the children of the window and of Frame1, so a control added or removed there needs its row
// changed here. The header boxes sit 16 pixels apart but are 19 high, and
// LowerHeaderBoxLiesOnTopOfTheOneAbove relies on that overlap of 3.
const Expected kExpected[] = {
    {"Drive1", "Form1", 32, 16, 145, 0, nullptr},
    {"Dir1", "Form1", 32, 48, 145, 186, nullptr},
    {"File1", "Form1", 192, 48, 137, 188, nullptr},
    {"Text1", "Form1", 184, 16, 313, 19, ""},
    {"Label15", "Form1", 336, 40, 25, 17, "FS"},
    {"Text3", "Form1", 360, 40, 137, 19, ""},
    {"Text2", "Form1", 360, 64, 137, 19, ""},
    {"Text4", "Form1", 360, 88, 137, 19, ""},
    {"Label1", "Form1", 352, 168, 81, 17, "Display Header"},
    {"Command1", "Form1", 456, 168, 17, 17, ""},
    {"Label16", "Form1", 352, 216, 97, 17, "Create a header"},
    {"Command2", "Form1", 456, 216, 17, 17, ""},
    {"Label17", "Form1", 336, 248, 161, 41,
     "A \"Correct\" WAV should look like this bellow with only the  'Sizes' Different"},
    {"Image1", "Form1", 336, 288, 153, 213, nullptr},
    {"Frame1", "Form1", 40, 256, 289, 265, "Header 44 bytes"},
    {"Label2", "Frame1", 8, 32, 65, 17, "ID"},
    {"TID", "Frame1", 112, 32, 57, 19, ""},
    {"Label3", "Frame1", 8, 48, 97, 17, "Chunk Size  FL -8"},
    {"TCS", "Frame1", 112, 48, 129, 19, ""},
    {"Label4", "Frame1", 8, 64, 81, 17, "Format"},
    {"TFMT", "Frame1", 112, 64, 57, 19, ""},
    {"Label5", "Frame1", 8, 80, 81, 17, "fmt"},
    {"TWAV", "Frame1", 112, 80, 57, 19, ""},
    {"Label6", "Frame1", 8, 96, 73, 17, "16 for PCM"},
    {"TPCM", "Frame1", 112, 96, 57, 19, ""},
    {"Label7", "Frame1", 8, 112, 57, 17, "PCM = 1"},
    {"TPC", "Frame1", 112, 112, 33, 19, ""},
    {"Label8", "Frame1", 8, 128, 57, 17, "Channels"},
    {"TCH", "Frame1", 112, 128, 41, 19, ""},
    {"Label9", "Frame1", 8, 144, 73, 17, "Sample Rate"},
    {"TR", "Frame1", 112, 144, 89, 19, ""},
    {"Label10", "Frame1", 8, 160, 65, 17, "Byte Rate"},
    {"TB", "Frame1", 112, 160, 49, 19, ""},
    {"Label11", "Frame1", 8, 176, 57, 17, "Block Align"},
    {"TBL", "Frame1", 112, 176, 49, 19, ""},
    {"Label12", "Frame1", 8, 192, 81, 17, "Bits per sample"},
    {"TBS", "Frame1", 112, 192, 49, 19, ""},
    {"Label13", "Frame1", 8, 208, 49, 17, "Data"},
    {"TD", "Frame1", 112, 208, 49, 19, ""},
    {"Label14", "Frame1", 8, 224, 57, 17, "Data Size"},
    {"TS", "Frame1", 112, 224, 137, 19, ""},
};

// The focusable controls in the order of their tab indices.
const QStringList kTabCycle = {"Drive1", "File1", "Command1", "Text1", "Dir1",  "TID",     "TCS", "TFMT",
                               "TWAV",   "TPCM",  "TPC",      "TCH",   "TR",    "TB",      "TBL", "TBS",
                               "TD",     "TS",    "Text3",    "Text2", "Text4", "Command2"};

// Tries each widget class that can carry a caption; line edits count too, with their text as the
// caption. Other widgets give a null string, which compares equal to an empty one.
QString CaptionOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text();
  if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// The pixel tests compare these exactly, with no tolerance, so a change of shade in the drawing
// code has to be made here too.
const QColor kWindowColour(236, 233, 216);
const QColor kShadow(171, 167, 155);
const QColor kDarkShadow(113, 111, 99);
const QColor kWhite(255, 255, 255);

// The columns of a region that hold text: any pixel clearly darker than the box.
int RightmostDark(const QImage& image, const QRect& region) {
  // Stays -1 when the region holds no dark pixel, which the caller takes as missing text.
  int rightmost = -1;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      // kDarkShadow has a grey value of 109 and would pass for text, while kShadow at 166 would
      // not. The region must therefore leave out the inner border lines of a box.
      if (qGray(image.pixel(x, y)) < 128) rightmost = std::max(rightmost, x);
    }
  }
  return rightmost;
}

}  // namespace

// Qt Test runs the private slots as test functions, apart from init, cleanup and the slot ending
// in _data. Each test gets a window and folder of its own, so no typed text or file carries over
// to the next.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and again before each data row, so the layout test builds a new
  // window for every row of kExpected.
  void init() {
    fixture = std::make_unique<WindowFixture>();
    fixture->Start();
  }
  // Destroys the window before the folder and the shared header: form is the last member of
  // WindowFixture, and members are destroyed in reverse order.
  void cleanup() { fixture.reset(); }

  void WindowHasItsTitleAndFixedClientSize() {
    window::Form1& form = *fixture->form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Creates WAV file from ANY INPUT FILE"));
    QCOMPARE(form.size(), QSize(517, 544));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), QSize(517, 544));
    QCOMPARE(form.maximumSize(), QSize(517, 544));
  }

  // Qt Test pairs this with the test of the same name by the _data suffix. The column carries only
  // an index into kExpected, so Expected need not be known to Qt's type system.
  void ControlsStandWhereTheLayoutPutsThem_data() {
    QTest::addColumn<int>("row");
    for (int row = 0; row < static_cast<int>(std::size(kExpected)); ++row) {
      QTest::newRow(kExpected[row].name) << row;
    }
  }
  void ControlsStandWhereTheLayoutPutsThem() {
    QFETCH(int, row);
    const Expected& expected = kExpected[row];
    auto* widget = fixture->Find<QWidget>(expected.name);
    // The parent is checked first because pos() is relative to it; the same numbers under another
    // parent would be another place on the screen.
    QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(expected.parent));
    QCOMPARE(widget->pos(), QPoint(expected.x, expected.y));
    QCOMPARE(widget->width(), expected.width);
    // A table height of 0, as for Drive1, is replaced by the widget's own size hint, which varies
    // with style and font.
    QCOMPARE(widget->height(), expected.height != 0 ? expected.height : widget->sizeHint().height());
    if (expected.caption != nullptr) QCOMPARE(CaptionOf(widget), QString::fromUtf8(expected.caption));
    // A screen reader names every control: by its caption, or by what it is for.
    QVERIFY(!widget->accessibleName().isEmpty());
    // Controls with a blank caption, such as Text1 and Command1, only need some accessible name;
    // one with a visible caption must use exactly that.
    if (expected.caption != nullptr && *expected.caption != '\0') {
      QCOMPARE(widget->accessibleName(), QString::fromUtf8(expected.caption));
    }
  }

  void WindowHoldsTheseControlsAndNoOthers() {
    QStringList expected;
    for (const Expected& control : kExpected) expected << control.name;
    QStringList found;
    // Direct children only: the inner widgets that Qt builds into lists and combo boxes stay out
    // of the comparison. A stray child without an object name would appear as an empty string and
    // fail it.
    for (QWidget* parent : {static_cast<QWidget*>(fixture->form.get()), fixture->Find<QWidget>("Frame1")}) {
      for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) found << child->objectName();
    }
    // Sorting removes the order of creation from the comparison but keeps duplicates, so two
    // controls with one name still fail.
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
  }

  void HeaderBoxesAreNamedAfterTheirRows() {
    // Pairs box and row by index alone, so kHeaderBoxes and wav::kHeaderRows must keep the same
    // order.
    for (std::size_t i = 0; i < kHeaderBoxes.size(); ++i) {
      QCOMPARE(fixture->Find<QLineEdit>(kHeaderBoxes[i])->accessibleName(),
               QString::fromUtf8(wav::kHeaderRows[i].caption));
    }
  }

  void StartsWithEmptyBoxesBlankButtonsAndFocusOnTheDriveList() {
    for (QLineEdit* box : fixture->form->findChildren<QLineEdit*>()) {
      if (box->parentWidget()->inherits("QComboBox")) continue;
      QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    }
    // Text1 to Text4 plus the 13 header boxes make 17. Unlike the loop above, this count does not
    // skip a line edit inside a combo box.
    QCOMPARE(fixture->form->findChildren<QLineEdit*>(Qt::FindChildrenRecursively).size(), 17);
    for (const char* name : {"Command1", "Command2"}) {
      auto* button = fixture->Find<QPushButton>(name);
      QVERIFY(button->text().isEmpty());
      QVERIFY(button->icon().isNull());
      QVERIFY(!button->isDefault());
    }
    // Holds only because Start() waits for the window to have the keyboard focus.
    QCOMPARE(QApplication::focusWidget(), fixture->Find<QWidget>("Drive1"));
  }

  void LowerHeaderBoxLiesOnTopOfTheOneAbove() {
    auto* frame = fixture->Find<QWidget>("Frame1");
    for (std::size_t i = 0; i + 1 < kHeaderBoxes.size(); ++i) {
      const QRect upper = fixture->Find<QLineEdit>(kHeaderBoxes[i])->geometry();
      auto* lower = fixture->Find<QLineEdit>(kHeaderBoxes[i + 1]);
      const QRect overlap = upper.intersected(lower->geometry());
      // TID covers rows 32 to 50 of the frame and TCS starts at row 48, so they share rows 48 to
      // 50.
      QCOMPARE(overlap.height(), 3);
      // childAt() returns the topmost child at a point, so this checks the stacking order and not
      // just the geometry.
      QCOMPARE(frame->childAt(overlap.center()), lower);
    }
    auto* last = fixture->Find<QLineEdit>("TS");
    QCOMPARE(frame->childAt(last->geometry().bottomLeft() + QPoint(4, 0)), last);
  }

  void TabAndShiftTabCycleThroughTheControlsInTabIndexOrder() {
    QStringList forward;
    for (int i = 0; i < kTabCycle.size(); ++i) {
      // The key goes to whichever control has the focus now, so each step starts where the last
      // one ended.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward << QApplication::focusWidget()->objectName();
    }
    // Focus starts on Drive1, so the first Tab lands on File1 and the 22nd comes back to Drive1.
    QCOMPARE(forward, kTabCycle.mid(1) << "Drive1");

    QStringList backward;
    for (int i = 0; i < kTabCycle.size(); ++i) {
      // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backward << QApplication::focusWidget()->objectName();
    }
    // The forward round ended on Drive1, so the first step back lands on Command2, the last of the
    // cycle, and the final one on Drive1.
    QStringList reversed(kTabCycle.rbegin(), kTabCycle.rend());
    QCOMPARE(backward, reversed);
  }

  void EnterAndEscapeInTheBoxesAndListsDoNothing() {
    fixture->WriteFile("a.bin", 100);
    MessageAnswerer answerer;
    // With a real file named in Text1, a key that wrongly set off a command would have something
    // to work on and would show in the checks below.
    QTest::keyClicks(fixture->Find<QLineEdit>("Text1"), "a.bin");
    for (const QString& name : kTabCycle) {
      // Enter does press a focused button, which EnterAndSpacePressTheButtonThatHasTheFocus
      // covers.
      if (name.startsWith("Command") || name == "Dir1") continue;
      auto* widget = fixture->Find<QWidget>(qPrintable(name));
      widget->setFocus();
      QTest::keyClick(widget, Qt::Key_Return);
      QTest::keyClick(widget, Qt::Key_Enter);
      QTest::keyClick(widget, Qt::Key_Escape);
    }
    QVERIFY2(answerer.messages.empty(), qPrintable(answerer.Texts().join('|')));
    QVERIFY(fixture->Text("TCS").isEmpty());
    QVERIFY(fixture->form->isVisible());
  }

  void ClicksOnLabelsFrameAndPictureAndTypingInAFieldChangeNothingElse() {
    MessageAnswerer answerer;
    for (const char* name : {"Label1", "Label16", "Label17", "Label15", "Frame1", "Image1"}) {
      // The point counts from the widget's own corner. In Frame1 it hits the frame itself, since
      // its children start at 8, 32.
      QTest::mouseClick(fixture->Find<QWidget>(name), Qt::LeftButton, {}, QPoint(3, 3));
    }
    QTest::keyClicks(fixture->Find<QLineEdit>("TCS"), "123");
    QTest::keyClicks(fixture->Find<QLineEdit>("Text3"), "9");
    // Whatever the clicks and keys posted has been handled.
    QCoreApplication::processEvents();
    QVERIFY(answerer.messages.empty());
    for (QLineEdit* box : fixture->form->findChildren<QLineEdit*>()) {
      const QString name = box->objectName();
      // Leaves out the two boxes typed into; the others must still be empty.
      if (name == "TCS" || name == "Text3" || box->parentWidget()->inherits("QComboBox")) continue;
      QVERIFY2(box->text().isEmpty(), qPrintable(name));
    }
    QCOMPARE(fixture->Text("TCS"), QStringLiteral("123"));
  }

  void EnterAndSpacePressTheButtonThatHasTheFocus() {
    fixture->WriteFile("a.bin", 100);
    MessageAnswerer answerer;
    QTest::keyClicks(fixture->Find<QLineEdit>("Text1"), "a.bin");

    auto* display = fixture->Find<QPushButton>("Command1");
    display->setFocus();
    // Escape must not press the button: Text3 stays empty until Return displays the file's size of
    // 100 bytes.
    QTest::keyClick(display, Qt::Key_Escape);
    QVERIFY(fixture->Text("Text3").isEmpty());
    QTest::keyClick(display, Qt::Key_Return);
    QCOMPARE(fixture->Text("Text3"), QStringLiteral("100"));
    QVERIFY(answerer.messages.empty());

    auto* create = fixture->Find<QPushButton>("Command2");
    create->setFocus();
    QTest::keyClick(create, Qt::Key_Enter);
    // Compared straight after the key click, so both boxes must have opened and been answered by
    // the time it returns.
    QCOMPARE(answerer.Texts(), QStringList({"Will create header &  make a .WAV for a.bin", "done!"}));
    // The answerer keeps adding to its list: two messages from Enter and two more from Space make
    // 4.
    QTest::keyClick(create, Qt::Key_Space);
    QCOMPARE(answerer.messages.size(), std::size_t{4});
  }

  void PictureIsTheRenderedReferenceAtItsNaturalSize() {
    auto* picture = fixture->Find<QLabel>("Image1");
    const QPixmap shown = picture->pixmap();
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(153, 213));
    QCOMPARE(shown.devicePixelRatio(), fixture->form->devicePixelRatioF());
    QVERIFY(!picture->hasScaledContents());
    QCOMPARE(picture->frameShape(), QFrame::NoFrame);
    // Rendered with the label's own font, since the glyphs depend on it, and at ratio 1, so the
    // images match in size only on a screen of that ratio.
    const QImage expected =
        window::RenderReferencePicture(window::ReferenceFields(), window::HeaderBoxRows(), picture->font(), 1)
            .toImage();
    // Images in different pixel formats do not compare equal, so the shown one is converted first.
    QCOMPARE(shown.toImage().convertToFormat(expected.format()), expected);
  }

  void FirstPaintHoldsThePictureAndTheSmallerCaptions() {
    // A window shown, with no event handled since: what its first paint draws.
    window::Form1 form(fixture->shared);
    form.show();
    auto* picture = form.findChild<QLabel*>(QStringLiteral("Image1"));
    QCOMPARE(picture->pixmap().deviceIndependentSize(), QSizeF(153, 213));
    // Grabs just the picture's area, so pixel 0, 0 below is the picture's corner and not the
    // window's.
    const QImage painted = form.grab(QRect(picture->mapTo(&form, QPoint(0, 0)), picture->size())).toImage();
    QCOMPARE(Pixel(painted, 0, 0), kWindowColour);
    QCOMPARE(Pixel(painted, 1, 0), kShadow);
    QCOMPARE(Pixel(painted, 50, 8), kWhite);
    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    // The picture is a QLabel as well and is left out, so that its own font cannot satisfy the
    // check.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
      return label != picture && label->font().pointSizeF() < form.font().pointSizeF();
    }));
  }

  void ReferencePictureShowsTheBoxesOfACorrectHeader() {
    const QFont font = fixture->Find<QLabel>("Image1")->font();
    const QImage image =
        window::RenderReferencePicture(window::ReferenceFields(), window::HeaderBoxRows(), font, 1).toImage();
    QCOMPARE(image.size(), QSize(153, 213));
    // Background beside and below the boxes.
    QCOMPARE(Pixel(image, 0, 0), kWindowColour);
    // The widest box ends at column 137 and the lowest at row 210, so column 150 and row 212 are
    // clear of them.
    QCOMPARE(Pixel(image, 150, 100), kWindowColour);
    QCOMPARE(Pixel(image, 60, 212), kWindowColour);
    // The first box: sunken border, white inside.
    QCOMPARE(Pixel(image, 1, 0), kShadow);
    // The border is two lines thick: shadow outside and dark shadow inside at the left and top,
    // white outside and window colour inside at the right and bottom.
    QCOMPARE(Pixel(image, 2, 1), kDarkShadow);
    QCOMPARE(Pixel(image, 1, 8), kShadow);
    QCOMPARE(Pixel(image, 2, 8), kDarkShadow);
    QCOMPARE(Pixel(image, 57, 8), kWhite);  // outer right line of a 57-pixel box at column 1
    QCOMPARE(Pixel(image, 56, 8), kWindowColour);
    QCOMPARE(Pixel(image, 50, 8), kWhite);
    QCOMPARE(Pixel(image, 58, 8), kWindowColour);
    // The second box covers the bottom edge of the first.
    QCOMPARE(Pixel(image, 30, 16), kShadow);
    // The first box would reach down to row 18, but the second starts at row 16, so its two top
    // border lines show at rows 16 and 17.
    QCOMPARE(Pixel(image, 30, 17), kDarkShadow);
    // The last box is covered by nothing: 137 wide, bottom at row 210.
    QCOMPARE(Pixel(image, 60, 210), kWhite);
    // The thirteenth box starts at row 12 * 16 = 192 and is 19 high, which puts its outer bottom
    // line at row 210 and the inner one at 209.
    QCOMPARE(Pixel(image, 60, 209), kWindowColour);
    QCOMPARE(Pixel(image, 137, 200), kWhite);
    QCOMPARE(Pixel(image, 136, 200), kWindowColour);
    QCOMPARE(Pixel(image, 138, 200), kWindowColour);

    // The fields of a correct header with 965,312 bytes of sound in the
    // created format: 2 channels, 44,100 Hz, 16 bits.
    const QStringList texts = {"RIFF",  "965348", "WAVE", "fmt ", "16",   "1",     "2",
                               "44100", "176400", "4",    "16",   "data", "965312"};
    // The numbers depend on each other: 965312 + 44 header bytes - 8 = 965348, 44100 * 2 channels
    // * 2 bytes = 176400 a second, and 2 * 2 = 4 for the block align.
    const wav::HeaderFieldSet reference = window::ReferenceFields();
    QStringList referenceTexts;
    // row.text is a pointer to a member of HeaderFieldSet, so the fields are read in the order of
    // the rows.
    for (const auto& row : wav::kHeaderRows) referenceTexts << QString::fromStdString(reference.*row.text);
    QCOMPARE(referenceTexts, texts);

    // Each box holds its text, black, from the left, as wide as the text.
    const int widths[] = {57, 129, 57, 57, 57, 33, 41, 89, 49, 49, 49, 49, 137};
    const QFontMetrics metrics(font);
    for (int i = 0; i < texts.size(); ++i) {
      // Keeps clear of the borders. For the first box this is columns 3 to 54 and rows 2 to 15:
      // the border takes columns 1, 2, 56 and 57, and the next box starts at row 16.
      const QRect inside(3, 16 * i + 2, widths[i] - 5, 14);
      const int right = RightmostDark(image, inside);
      QVERIFY2(right >= 0, qPrintable(texts[i]));
      // Text starts at column 4. It is trimmed because the trailing space of "fmt " leaves no dark
      // pixel; the 2 pixels of tolerance allow for the gap between a glyph's ink and its advance
      // width.
      const int expectedRight = 4 + metrics.horizontalAdvance(texts[i].trimmed());
      QVERIFY2(std::abs(right - expectedRight) <= 2,
               qPrintable(QStringLiteral("%1 ends at %2, not %3").arg(texts[i]).arg(right).arg(expectedRight)));
      // RightmostDark accepts any grey below 128, so the darkest pixel is checked separately to
      // tell black text from grey.
      int darkest = 255;
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
      }
      QVERIFY2(darkest < 40, qPrintable(texts[i]));
    }
  }

  void ReferencePictureIsSharpOnAHighDensityScreen() {
    const QPixmap picture =
        window::RenderReferencePicture(window::ReferenceFields(), window::HeaderBoxRows(), fixture->form->font(), 2);
    // Twice the layout size of 153 by 213. The ratio stored in the pixmap makes it still occupy
    // 153 by 213 on the form.
    QCOMPARE(picture.size(), QSize(306, 426));
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    const QImage image = picture.toImage();
    // One pixel of the layout is two of the screen's, lines included.
    QCOMPARE(Pixel(image, 2, 0), kShadow);
    // Layout pixel 1, 0 becomes screen columns 2 and 3 of rows 0 and 1, so its far corner must
    // have the same colour. Layout pixel 2, 1 likewise fills columns 4 and 5 of rows 2 and 3.
    QCOMPARE(Pixel(image, 3, 1), kShadow);
    QCOMPARE(Pixel(image, 4, 2), kDarkShadow);
    QCOMPARE(Pixel(image, 5, 3), kDarkShadow);
    QCOMPARE(Pixel(image, 1, 0), kWindowColour);
    // The text has detail finer than one layout pixel: some columns of the
    // first text differ from their neighbour within a pair of screen pixels.
    bool finer = false;
    for (int y = 4; y < 30 && !finer; ++y) {
      // x stays even, so x and x + 1 belong to one layout pixel. A picture drawn at ratio 1 and
      // doubled would have equal pairs throughout.
      for (int x = 8; x < 60 && !finer; x += 2) finer = image.pixel(x, y) != image.pixel(x + 1, y);
    }
    QVERIFY(finer);
  }

 private:
  // Holds a fixture only between init() and cleanup().
  std::unique_ptr<WindowFixture> fixture;
};

// Supplies main(). The moc file must be included after the class, because Q_OBJECT is used here in
// a .cpp file and the generated code needs the full class definition.
WAVHEADER_GUI_TEST_MAIN(Form1Test)
#include "form1_test.moc"
