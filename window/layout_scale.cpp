// SPDX-License-Identifier: MIT
#include "window/layout_scale.h"

#include <QFontMetrics>
#include <QScreen>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace window {
namespace {

// The room that a label's caption needs in `metrics`: on one line in a box
// of one line, else wrapped at word boundaries as the label wraps it.
QSize NeededRoom(const QFontMetrics& metrics, const QRect& box, const QString& caption) {
  const bool oneLine = box.height() < 2 * metrics.lineSpacing();
  int flags = Qt::AlignLeft | Qt::AlignTop;
  if (!oneLine) flags |= Qt::TextWordWrap;
  const QRect needed =
      metrics.boundingRect(QRect(0, 0, oneLine ? 100 * box.width() : box.width(), 10 * box.height()), flags, caption);
  if (!oneLine) return needed.size();
  return {std::max(needed.width(), metrics.horizontalAdvance(caption)), needed.height()};
}

}  // namespace

QSize WindowRoom(const QWidget& window) {
  const QScreen* screen = window.screen();
  return screen->availableGeometry().size() -
         QSize(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
}

qreal LayoutScale(const QFont& font, const QSize& clientTwips, const QSize& room) {
  const qreal wanted = font.pointSizeF() / kLayoutPointSize;
  if (wanted <= 1) return 1;
  const qreal widest = static_cast<qreal>(room.width()) * kTwipsPerPixel / clientTwips.width();
  const qreal tallest = static_cast<qreal>(room.height()) * kTwipsPerPixel / clientTwips.height();
  return std::max(1.0, std::min({wanted, widest, tallest}));
}

QFont WindowFont(const QFont& standard, qreal scale) {
  QFont font = standard;
  // A layout that the screen holds to a smaller scale than the font wants
  // holds a font of 9 pt grown by that scale.
  if (scale > 1 && font.pointSizeF() > kLayoutPointSize * scale) font.setPointSizeF(kLayoutPointSize * scale);
  return font;
}

CaptionFit FitCaptions(const QFont& windowFont, qreal scale, std::span<const ControlRow> rows) {
  constexpr qreal kSmallest = 6.0;
  CaptionFit fit{windowFont, {}};
  const QFontMetrics metrics(windowFont);
  // Text grows with its font's size: a caption that needs a share more room
  // than its box has fits at its font's size less that share.
  qreal share = 1;
  for (const ControlRow& row : rows) {
    if (row.kind != ControlKind::Label) continue;
    const QRect box = PixelRect(row, scale);
    const QSize needed = NeededRoom(metrics, box, QString::fromUtf8(row.caption));
    if (needed.width() <= box.width() && needed.height() <= box.height()) continue;
    fit.rows.push_back(&row);
    share = std::min(
        {share, static_cast<qreal>(box.width()) / needed.width(), static_cast<qreal>(box.height()) / needed.height()});
  }
  if (fit.rows.empty() || windowFont.pointSizeF() <= 0) return fit;
  // In half points, down: the glyphs' widths are whole pixels, which do
  // not shrink in step with the size.
  fit.font.setPointSizeF(std::max(kSmallest, std::floor(windowFont.pointSizeF() * share * 2) / 2));
  return fit;
}

QSize FittedWindowSize(const QSize& client, const QSize& room, int bar) {
  bool across = client.width() > room.width();
  bool down = client.height() > room.height();
  // Each scroll bar takes room from the other direction.
  across = across || (down && client.width() + bar > room.width());
  down = down || (across && client.height() + bar > room.height());
  return {std::min(client.width() + (down ? bar : 0), room.width()),
          std::min(client.height() + (across ? bar : 0), room.height())};
}

}  // namespace window
