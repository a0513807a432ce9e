// SPDX-License-Identifier: MIT
#pragma once

// The units of the window's layout: a control's row in the table, in twips,
// and the pixels that it takes at a scale. The window's table and the
// reference picture, which draws the header rows as the table places them,
// both measure with these.

#include <QRect>
#include <QtGlobal>

namespace window {

enum class ControlKind { Label, TextBox, Frame, PushButton, DriveListBox, DirListBox, FileListBox, Picture };

/// One control of the window. Places and sizes are in twips (15 to a pixel
/// at 96 dots per inch), measured from the top-left of the parent: the
/// window's client area, or Frame1 for the rows of the header.
struct ControlRow {
  const char* name;
  ControlKind kind;
  const char* parent;  ///< nullptr for the window itself
  int left;
  int top;
  int width;
  int height;
  int tabIndex;         ///< -1 for a control without one
  const char* caption;  ///< shown text; nullptr for none
  const char* spoken;   ///< what a screen reader says when there is no caption
};

inline constexpr int kTwipsPerPixel = 15;

/// Twips in pixels of a layout grown by `scale`, rounded to the nearest.
inline int Pixels(int twips, qreal scale) { return qRound(twips * scale / kTwipsPerPixel); }

/// A row's place and size in pixels of a layout grown by `scale`.
inline QRect PixelRect(const ControlRow& row, qreal scale) {
  return {Pixels(row.left, scale), Pixels(row.top, scale), Pixels(row.width, scale), Pixels(row.height, scale)};
}

}  // namespace window
