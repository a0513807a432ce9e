// SPDX-License-Identifier: MIT
#include "window/reference_picture.h"

#include <QColor>
#include <QPainter>
#include <QString>
#include <cstdint>

#include "wav/pcm_format.h"

namespace window {

// Makes a sample header's texts by building a header and reading its fields back, then paints such
// texts into a column of sunken boxes. ReferenceFields supplies the texts, and
// RenderReferencePicture takes them with the rows that set the box widths. Only the index links
// the two, so boxes[i] must belong to wav::kHeaderRows[i].
wav::HeaderFieldSet ReferenceFields() {
  constexpr std::int32_t kDataSize = 965'312;
  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(wav::PcmHeader(wav::kCreatedPcmFormat, kDataSize), fields);
  return fields;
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
  constexpr int kRowStep = 16;
  constexpr int kBoxHeight = 19;

  // The pixmap is sized in device pixels, 306 x 426 at a ratio of 2; setting the ratio before
  // painting lets the code below keep to 153 x 213 units.
  QPixmap picture(QSize(kWidth, kHeight) * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&picture);
  painter.fillRect(QRect(0, 0, kWidth, kHeight), window);
  painter.setFont(font);

  for (std::size_t i = 0; i < wav::kHeaderRows.size() && i < boxes.size(); ++i) {
    // Boxes are 19 high but 16 apart, so each one covers the last 3 rows of the box above. The
    // 13th spans 192 to 211.
    const QRect box(1, kRowStep * static_cast<int>(i), Pixels(boxes[i]->width, 1), kBoxHeight);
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
    // The shadow lines stop one pixel short, which leaves the far corners to the white lines.
    painter.fillRect(QRect(x, y, w - 1, 1), shadow);
    painter.fillRect(QRect(x, y, 1, h - 1), shadow);
    painter.fillRect(QRect(x + 1, y + 1, w - 3, 1), darkShadow);
    painter.fillRect(QRect(x + 1, y + 1, 1, h - 3), darkShadow);

    painter.setPen(Qt::black);
    painter.drawText(QRect(x + 4, y + 2, w - 6, h - 4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(fields.*wav::kHeaderRows[i].text));
  }
  return picture;
}

}  // namespace window
