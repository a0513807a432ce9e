// SPDX-License-Identifier: MIT
#pragma once

// The program's message box, and the width that a box or dialog needs for
// its caption.

#include <QString>

class QWidget;

namespace window {

/// The least width of a message box with this caption: the caption in a
/// bold title font, and room for a window manager's buttons beside it.
int MessageBoxWidth(const QString& caption, const QWidget& box);

/// Shows the modal message box over `parent`, with one OK button, no icon,
/// `caption` in its title bar and `prompt` as plain text, and waits until it
/// is closed, however it is closed.
void ShowMessageBox(const QString& caption, const QString& prompt, QWidget& parent);

}  // namespace window
