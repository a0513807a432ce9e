// SPDX-License-Identifier: MIT
// The window's layout under the user's default font and the screen's scale
// factor: the whole layout grows with a font larger than 9 pt, nothing is
// cut off or wrapped at any of them, and only the captions that would be take
// a smaller font. ctest runs this once per scale
// factor (QT_SCALE_FACTOR), as the toolkit reads it only at start.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "tests/gui/gui_support.h"

using gui_testing::WindowFixture;

namespace {

// "X,Y WIDTHxHEIGHT", for a message.
QString Placed(const QRect& place) {
  return QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
}

// Every control lies within its parent, drawn in full.
void CheckInsideItsParent(const QWidget& widget) {
  const QRect inside = widget.parentWidget()->rect();
  QVERIFY2(inside.contains(widget.geometry()), qPrintable(QStringLiteral("%1 at %2 leaves its parent of %3x%4")
                                                              .arg(widget.objectName(), Placed(widget.geometry()))
                                                              .arg(inside.width())
                                                              .arg(inside.height())));
}

// A label's caption fits its box as the label wraps it, and a box of one
// line (all but Label17's) holds its caption on that line.
void CheckCaptionFits(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  const QRect needed = metrics.boundingRect(QRect(0, 0, label.width(), 10 * label.height()),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label.text());
  QVERIFY2(needed.width() <= label.width() && needed.height() <= label.height(),
           qPrintable(QStringLiteral("%1: \"%2\" needs %3x%4 in %5x%6")
                          .arg(label.objectName(), label.text())
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(label.width())
                          .arg(label.height())));
  if (label.objectName() != QLatin1String("Label17")) {
    QVERIFY2(metrics.horizontalAdvance(label.text()) <= label.width(), qPrintable(label.objectName()));
    QVERIFY2(needed.height() < 2 * metrics.lineSpacing(), qPrintable(label.objectName()));
  }
}

// The screen's pixels that show the layout's pixels from `first` to before
// `end`, in one direction.
std::pair<int, int> ScreenPixels(int first, int end, qreal ratio) {
  return {static_cast<int>(std::floor(first * ratio)), static_cast<int>(std::ceil(end * ratio)) - 1};
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { QApplication::setFont(standard_); }

  void TheLayoutFollowsTheDefaultFont_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<qreal>("factor");
    // 7755 x 8160 twips at 15 to a pixel, times the font's size over 9 pt.
    QTest::newRow("8 pt") << 8.0 << QSize(517, 544) << 1.0;
    QTest::newRow("9 pt") << 9.0 << QSize(517, 544) << 1.0;
    QTest::newRow("12 pt") << 12.0 << QSize(689, 725) << 12.0 / 9;
    QTest::newRow("16 pt") << 16.0 << QSize(919, 967) << 16.0 / 9;
  }
  void TheLayoutFollowsTheDefaultFont() {
    QFETCH(qreal, points);
    QFETCH(QSize, client);
    QFETCH(qreal, factor);
    const QFont font = UseDefaultFontOf(points);
    WindowFixture fixture;
    fixture.Start();
    window::Form1& form = *fixture.form;
    QCOMPARE(form.size(), client);
    QCOMPARE(form.minimumSize(), client);
    QCOMPARE(form.maximumSize(), client);

    // Places and sizes grow by the factor: Frame1 (600, 3840, 4335 x 3975
    // twips) and TS within it (1680, 3360, 2055 x 285).
    const QRect frame = fixture.Find<QWidget>("Frame1")->geometry();
    QCOMPARE(frame, QRect(qRound(40 * factor), qRound(256 * factor), qRound(289 * factor), qRound(265 * factor)));
    const QRect ts = fixture.Find<QWidget>("TS")->geometry();
    QCOMPARE(ts, QRect(qRound(112 * factor), qRound(224 * factor), qRound(137 * factor), qRound(19 * factor)));
    // The lists keep their sizes at any scale factor of the screen: Dir1
    // (2175 x 2790 twips) and File1 (2055 x 2820).
    QCOMPARE(fixture.Find<QWidget>("Dir1")->size(), QSize(qRound(145 * factor), qRound(186 * factor)));
    QCOMPARE(fixture.Find<QWidget>("File1")->size(), QSize(qRound(137 * factor), qRound(188 * factor)));

    // The fitted font grows by the same factor: at 9 pt and below it is the
    // font that fits the captions, never larger than the default.
    UseDefaultFontOf(9);
    const qreal fittedAtNine = window::Form1(fixture.shared).font().pointSizeF();
    QApplication::setFont(font);
    QVERIFY(fittedAtNine <= 9);
    if (factor > 1) {
      QVERIFY2(std::abs(form.font().pointSizeF() - fittedAtNine * factor) <= 0.5,
               qPrintable(QStringLiteral("%1 pt, fitted %2 pt at 9").arg(form.font().pointSizeF()).arg(fittedAtNine)));
    } else {
      QVERIFY(form.font().pointSizeF() <= points);
    }
    QCOMPARE(form.font().family(), standard_.family());

    // The reference picture grows with the layout and keeps one of its
    // pixels to one of the screen's.
    const QPixmap picture = fixture.Find<QLabel>("Image1")->pixmap();
    QCOMPARE(picture.devicePixelRatio(), form.devicePixelRatioF());
    QVERIFY(std::abs(picture.deviceIndependentSize().width() - 153 * factor) <= 1);
    QVERIFY(std::abs(picture.deviceIndependentSize().height() - 213 * factor) <= 1);
  }

  void TheLayoutGrowsNoFurtherThanTheScreenHasRoom_data() {
    QTest::addColumn<qreal>("points");
    for (const qreal points : {12.0, 16.0, 20.0, 30.0})
      QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(points))) << points;
  }
  void TheLayoutGrowsNoFurtherThanTheScreenHasRoom() {
    QFETCH(qreal, points);
    const QFont font = UseDefaultFontOf(points);
    WindowFixture fixture;
    fixture.Start();
    const QSize size = fixture.form->size();
    const QSize room =
        fixture.form->screen()->availableGeometry().size() -
        QSize(0, fixture.form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, fixture.form.get()));
    // 517 x 544 pixels at 9 pt, grown by the font's size over 9 pt.
    const QSize grown(qRound(517 * points / 9), qRound(544 * points / 9));
    if (grown.width() <= room.width() && grown.height() <= room.height()) {
      QCOMPARE(size, grown);
    } else {
      // As large as fits, and no smaller.
      QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
               qPrintable(QStringLiteral("%1x%2 in %3x%4")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(room.width())
                              .arg(room.height())));
      QVERIFY(size.width() >= room.width() - 1 || size.height() >= room.height() - 1);
      QVERIFY(size.width() >= 517 && size.height() >= 544);
      for (const window::ControlRow& row : window::kControls) {
        CheckInsideItsParent(*fixture.Find<QWidget>(row.name));
        if (QTest::currentTestFailed()) return;
      }
    }
  }

  void NothingIsCutOffAndNoCaptionWraps_data() {
    QTest::addColumn<qreal>("points");
    QTest::newRow("9 pt") << 9.0;
    QTest::newRow("12 pt") << 12.0;
    QTest::newRow("16 pt") << 16.0;
  }
  void NothingIsCutOffAndNoCaptionWraps() {
    QFETCH(qreal, points);
    const QFont font = UseDefaultFontOf(points);
    WindowFixture fixture;
    fixture.WriteFile("a.raw", 10);
    fixture.Start();
    const qreal ratio = fixture.form->devicePixelRatioF();

    for (const window::ControlRow& row : window::kControls) {
      auto* widget = fixture.Find<QWidget>(row.name);
      CheckInsideItsParent(*widget);
      if (QTest::currentTestFailed()) return;
      if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && row.kind == window::ControlKind::Label) {
        CheckCaptionFits(*label);
        if (QTest::currentTestFailed()) return;
      }
      if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        // A line of text fits the box inside its frame.
        QVERIFY2(box->fontMetrics().height() + 2 <= box->height(), row.name);
      }
    }
    auto* frame = fixture.Find<QGroupBox>("Frame1");
    QVERIFY(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width());
    // The drive list, as tall as the toolkit makes it, stays above the lists.
    QVERIFY(fixture.Find<QWidget>("Drive1")->geometry().bottom() < fixture.Find<QWidget>("Dir1")->y());

    // The lists are drawn to their edges: among the screen's pixels that
    // show the outermost pixel of the layout on each side, the frame shows,
    // in neither the colour of the window around them nor the white inside.
    const QImage window = fixture.form->grab().toImage();
    const QRgb around = fixture.form->palette().color(QPalette::Window).rgb();
    for (const char* name : {"Dir1", "File1"}) {
      auto* list = fixture.Find<QWidget>(name);
      const QRgb inside = list->palette().color(QPalette::Base).rgb();
      const QRect place(list->mapTo(fixture.form.get(), QPoint(0, 0)), list->size());
      const int middleX = qRound(place.center().x() * ratio);
      const int middleY = qRound(place.center().y() * ratio);
      const auto top = ScreenPixels(place.top(), place.top() + 1, ratio);
      const auto bottom = ScreenPixels(place.bottom(), place.bottom() + 1, ratio);
      const auto left = ScreenPixels(place.left(), place.left() + 1, ratio);
      const auto right = ScreenPixels(place.right(), place.right() + 1, ratio);
      const std::pair<const char*, QRect> edges[] = {
          {"top", QRect(QPoint(middleX, top.first), QPoint(middleX, top.second))},
          {"bottom", QRect(QPoint(middleX, bottom.first), QPoint(middleX, bottom.second))},
          {"left", QRect(QPoint(left.first, middleY), QPoint(left.second, middleY))},
          {"right", QRect(QPoint(right.first, middleY), QPoint(right.second, middleY))}};
      for (const auto& [side, pixels] : edges) {
        bool edge = false;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
          for (int x = pixels.left(); x <= pixels.right(); ++x) {
            edge = edge || (window.pixel(x, y) != around && window.pixel(x, y) != inside);
          }
        }
        QVERIFY2(edge, qPrintable(QStringLiteral("%1 has no %2 edge").arg(name, side)));
      }
    }
  }

  void OnlyTheCaptionsThatNeedItTakeASmallerFont_data() {
    QTest::addColumn<qreal>("points");
    QTest::newRow("9 pt") << 9.0;
    QTest::newRow("12 pt") << 12.0;
  }
  void OnlyTheCaptionsThatNeedItTakeASmallerFont() {
    QFETCH(qreal, points);
    const QFont standard = UseDefaultFontOf(points);
    WindowFixture fixture;
    fixture.Start();
    QCOMPARE(fixture.form->font().pointSizeF(), points);
    QList<qreal> smaller;
    for (const window::ControlRow& row : window::kControls) {
      const auto* widget = fixture.Find<QWidget>(row.name);
      const qreal size = widget->font().pointSizeF();
      // The reference picture is drawn, in a font in which its texts fit.
      if (row.kind == window::ControlKind::Picture) continue;
      if (row.kind != window::ControlKind::Label) {
        // Text boxes, lists, buttons and the frame's title: the default.
        QVERIFY2(size == points, qPrintable(QStringLiteral("%1 at %2 pt").arg(row.name).arg(size)));
        continue;
      }
      // A caption that fits its box, on one line where the box has one, in
      // the default font keeps it.
      const QFontMetrics metrics(standard);
      const QRect box = widget->rect();
      const QString caption = QString::fromUtf8(row.caption);
      const QRect wrapped = metrics.boundingRect(QRect(0, 0, box.width(), 10 * box.height()),
                                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
      const bool oneLine = box.height() < 2 * metrics.lineSpacing();
      const bool fits = wrapped.width() <= box.width() && wrapped.height() <= box.height() &&
                        (!oneLine || metrics.horizontalAdvance(caption) <= box.width());
      if (fits) {
        QVERIFY2(size == points, qPrintable(QStringLiteral("%1 at %2 pt, though it fits").arg(row.name).arg(size)));
      } else {
        QVERIFY2(size < points, row.name);
        smaller << size;
      }
    }
    // Some do not fit at these sizes; those that do not share one font.
    QVERIFY(!smaller.isEmpty());
    QVERIFY2(std::all_of(smaller.begin(), smaller.end(), [&](qreal size) { return size == smaller.front(); }),
             qPrintable(QStringLiteral("%1 sizes").arg(smaller.size())));
  }

  void TheWindowFitsTheScreenAndShowsTheControlThatHasTheFocus() {
    // At 9 pt the client area is 517 x 544 pixels: on a small screen, or at a
    // scale factor or font resolution that leaves it no room, the window
    // fits the screen and scrolls to each control that takes the focus.
    UseDefaultFontOf(9);
    WindowFixture fixture;
    fixture.Start();
    window::Form1& form = *fixture.form;
    const QSize room = form.screen()->availableGeometry().size() -
                       QSize(0, form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form));
    QVERIFY2(form.width() <= room.width() && form.height() <= room.height(), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                                                            .arg(form.width())
                                                                                            .arg(form.height())
                                                                                            .arg(room.width())
                                                                                            .arg(room.height())));
    // The form keeps its layout: Frame1 at (600, 3840) twips, TS at (1680,
    // 3360) in it.
    QCOMPARE(fixture.Find<QWidget>("Frame1")->geometry(), QRect(40, 256, 289, 265));
    QCOMPARE(fixture.Find<QWidget>("TS")->geometry(), QRect(112, 224, 137, 19));

    // What shows of the client area: the scroll area's view, or, where the
    // window has room for all of it, the window.
    const auto* scroll = form.findChild<QScrollArea*>();
    QCOMPARE(scroll != nullptr, room.width() < 517 || room.height() < 544);
    const QWidget& view = scroll != nullptr ? *scroll->viewport() : static_cast<const QWidget&>(form);
    const QRect shown(view.mapTo(&form, QPoint(0, 0)), view.size());
    // Every control in Tab order, to the last and round to the first.
    QStringList focused;
    for (int i = 0; i < 22; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* control = QApplication::focusWidget();
      focused << control->objectName();
      const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
      QVERIFY2(
          shown.contains(place),
          qPrintable(QStringLiteral("%1 at %2 outside %3").arg(control->objectName(), Placed(place), Placed(shown))));
    }
    QCOMPARE(focused.back(), QStringLiteral("Drive1"));
    QCOMPARE(focused[focused.size() - 2], QStringLiteral("Command2"));
  }

 private:
  // Makes the standard font of this size the application's default, and
  // gives it.
  QFont UseDefaultFontOf(qreal points) const {
    QFont font = standard_;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    return font;
  }

  QFont standard_ = QApplication::font();
};

WAVHEADER_GUI_TEST_MAIN(LayoutTest)
#include "layout_test.moc"
