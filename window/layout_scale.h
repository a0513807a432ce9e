// SPDX-License-Identifier: MIT
#pragma once

// How the window's layout meets the user's font and screen: the scale at
// which it grows with a default font larger than it was drawn for, the font
// of the captions that do not fit their boxes in it, the place of a list on the screen's pixels, and
// the size of a window that shows a layout larger than the screen.

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <cmath>
#include <span>
#include <vector>

#include "window/layout_units.h"

class QWidget;

namespace window {

/// The font size that the twips were drawn for.
inline constexpr qreal kLayoutPointSize = 9.0;

/// The room for a window's client area on the screen that it opens on: the
/// screen's available area less a title bar above it.
QSize WindowRoom(const QWidget& window);

/// The layout grows with a default font larger than it was drawn for, by
/// the font's size over 9 pt, but no further than lets a client area of
/// `clientTwips` fit `room`. It never shrinks: below 9 pt it stays exact.
qreal LayoutScale(const QFont& font, const QSize& clientTwips, const QSize& room);

/// The window's font at `scale`: the default font, which a larger layout
/// grows with, and no larger than 9 pt grown by the scale where the screen
/// holds the layout to less than the font wants.
QFont WindowFont(const QFont& standard, qreal scale);

/// The labels whose captions do not fit their boxes in the window's font,
/// and the font that they take instead.
struct CaptionFit {
  QFont font;
  std::vector<const ControlRow*> rows;
};

/// Which labels' captions do not fit their boxes at `scale` in the
/// window's font, on one line in a box of one line, else wrapped at word
/// boundaries as a label wraps it; and the smaller font in which they fit,
/// from one measurement of each caption in the window's font: its size less
/// the share by which the caption that overflows most overflows, in half
/// points, down.
CaptionFit FitCaptions(const QFont& windowFont, qreal scale, std::span<const ControlRow> rows);

/// The size of a window that shows a client area of `client` in `room`:
/// the client area itself where it fits, else no more than the room, with
/// scroll bars `bar` pixels wide on the sides that need them.
QSize FittedWindowSize(const QSize& client, const QSize& room, int bar);

/// A list draws its frame around a view of its own. At a device pixel ratio
/// that is not whole, the view paints over a line of the frame unless the
/// list starts on a whole pixel of the screen and the view ends on one. The
/// list keeps the size that the layout gives it, moved up and left to the
/// nearest whole pixel, and its view ends a pixel or more before the frame
/// does where it would not end on one; at a whole ratio it stays as it is.
template <typename List>
void PlaceOnScreen(List& list, const QRect& place, qreal devicePixelRatio) {
  constexpr int kLargestStep = 4;
  auto whole = [devicePixelRatio](int pixels) {
    return std::abs(pixels * devicePixelRatio - std::round(pixels * devicePixelRatio)) < 1e-6;
  };
  int step = 1;
  while (step <= kLargestStep && !whole(step)) ++step;
  if (step > kLargestStep) step = 1;
  const QRect onScreen(place.left() / step * step, place.top() / step * step, place.width(), place.height());
  // The frame is one pixel of the layout wide, so the view ends one before
  // the list does, and as much more as it takes.
  const int right = (onScreen.left() + onScreen.width() - 1) % step;
  const int bottom = (onScreen.top() + onScreen.height() - 1) % step;
  list.setGeometry(onScreen);
  list.SetViewMargins(QMargins(0, 0, right, bottom));
}

}  // namespace window
