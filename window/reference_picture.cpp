// SPDX-License-Identifier: MIT
#include "window/reference_picture.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "wav/pcm_format.h"

namespace window {

wav::HeaderFieldSet ReferenceFields() {
  constexpr std::int32_t kDataSize = 965'312;
  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(wav::PcmHeader(wav::kCreatedPcmFormat, kDataSize), fields);
  return fields;
}

namespace {

// The step is less than the height, so each box covers the last 3 pixel rows of the one above: box
// 0 takes rows 0 to 18, and box 1 starts at 16.
constexpr int kRowStep = 16;
constexpr int kBoxHeight = 19;

// The box of row `i` of the picture, and the room for its text inside the
// box's sunken border.
QRect BoxOf(std::size_t i, const ControlRow& row) {
  return {1, kRowStep * static_cast<int>(i), Pixels(row.width, 1), kBoxHeight};
}
// Four pixels are kept free at the left and two at each other side, which leaves 15 of the 19 rows
// for the text.
QRect TextRoom(const QRect& box) { return {box.left() + 4, box.top() + 2, box.width() - 6, box.height() - 4}; }

}  // namespace

QFont ReferencePictureFont(const wav::HeaderFieldSet& fields, const std::vector<const ControlRow*>& boxes,
                           const QFont& font) {
  const QFontMetrics metrics(font);
  qreal share = 1;
  for (std::size_t i = 0; i < wav::kHeaderRows.size() && i < boxes.size(); ++i) {
    const int needed = metrics.horizontalAdvance(QString::fromStdString(fields.*wav::kHeaderRows[i].text));
    const int room = TextRoom(BoxOf(i, *boxes[i])).width();
    // The smallest share wins, so one size serves all the boxes.
    if (needed > room) share = std::min(share, static_cast<qreal>(room) / needed);
  }
  // A font whose size is set in pixels reports a point size of -1 and cannot be scaled this way;
  // it is returned unchanged.
  if (share >= 1 || font.pointSizeF() <= 0) return font;
  QFont fitted = font;
  // Rounding goes down to a half point, so that it does not widen the text again: 60 pixels of
  // text in a room of 48 give a share of 0.8, and 9 points become 7.2, then 7.
  fitted.setPointSizeF(std::floor(font.pointSizeF() * share * 2) / 2);
  return fitted;
}

QPixmap RenderReferencePicture(const wav::HeaderFieldSet& fields, const std::vector<const ControlRow*>& boxes,
                               const QFont& font, qreal devicePixelRatio) {
  // The colours of a sunken text box on the classic desktop.
  const QColor window(236, 233, 216);
  const QColor shadow(171, 167, 155);
  const QColor darkShadow(113, 111, 99);
  const QColor white(Qt::white);
  constexpr int kWidth = 153;
  constexpr int kHeight = 213;
  // The pixmap is allocated in device pixels, 306 x 426 at a ratio of 2, while the painting below
  // keeps to 153 x 213 units.
  QPixmap picture(QSize(kWidth, kHeight) * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&picture);
  // A new pixmap's contents are undefined, so the whole area is filled before the boxes are drawn.
  painter.fillRect(QRect(0, 0, kWidth, kHeight), window);
  painter.setFont(font);

  // Top to bottom matters: the top border of each box has to land on the bottom edge of the one
  // before.
  for (std::size_t i = 0; i < wav::kHeaderRows.size() && i < boxes.size(); ++i) {
    const QRect box = BoxOf(i, *boxes[i]);
    const int x = box.left();
    const int y = box.top();
    const int w = box.width();
    const int h = box.height();
    painter.fillRect(box, white);
    // Outer and inner line at bottom and right, then at top and left.
    painter.fillRect(QRect(x, y + h - 1, w, 1), white);
    painter.fillRect(QRect(x + w - 1, y, 1, h), white);
    painter.fillRect(QRect(x + 1, y + h - 2, w - 2, 1), window);
    painter.fillRect(QRect(x + w - 2, y + 1, 1, h - 2), window);
    // The top and left lines stop one pixel short, here and in the inner pair, so the top right
    // and bottom left corners keep the colour of the bottom and right lines.
    painter.fillRect(QRect(x, y, w - 1, 1), shadow);
    painter.fillRect(QRect(x, y, 1, h - 1), shadow);
    painter.fillRect(QRect(x + 1, y + 1, w - 3, 1), darkShadow);
    painter.fillRect(QRect(x + 1, y + 1, 1, h - 3), darkShadow);

    painter.setPen(Qt::black);
    painter.drawText(TextRoom(box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(fields.*wav::kHeaderRows[i].text));
  }
  return picture;
}

}  // namespace window
