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

// The layout at `scale` was drawn for a small font. The font's family is
// kept, at the largest size (in half points, from its own size down) at
// which every label's caption fits its box, wrapped at word boundaries as a
// label wraps it.
QFont FittingFont(QFont font, qreal scale, std::span<const ControlRow> rows) {
  constexpr qreal kSmallest = 6.0;
  auto fits = [scale, rows](const QFont& candidate) {
    const QFontMetrics metrics(candidate);
    return std::all_of(rows.begin(), rows.end(), [&](const ControlRow& row) {
      if (row.kind != ControlKind::Label) return true;
      const QRect box = PixelRect(row, scale);
      const QRect needed =
          metrics.boundingRect(QRect(0, 0, box.width(), 10 * box.height()),
                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(row.caption));
      return needed.width() <= box.width() && needed.height() <= box.height();
    });
  };
  if (font.pointSizeF() <= 0) return font;
  qreal size = std::floor(font.pointSizeF() * 2) / 2;
  font.setPointSizeF(size);
  while (!fits(font) && size > kSmallest) {
    size -= 0.5;
    font.setPointSizeF(size);
  }
  return font;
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

QFont WindowFont(const QFont& standard, qreal scale, std::span<const ControlRow> rows) {
  if (scale <= 1) return FittingFont(standard, 1, rows);
  QFont font = standard;
  font.setPointSizeF(kLayoutPointSize);
  font.setPointSizeF(FittingFont(font, 1, rows).pointSizeF() * scale);
  return FittingFont(font, scale, rows);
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
