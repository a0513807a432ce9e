// SPDX-License-Identifier: MIT
#pragma once

// What a screen reader is told of the program's window itself. The toolkit
// gives a plain top-level widget the role of a client area, which a desktop
// names "filler"; an application's window is a frame.

#include <QAccessibleWidget>

namespace window {

class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window);

  /// The factory for QAccessible::installFactory: an account of Form1, and
  /// of nothing else.
  static QAccessibleInterface* Create(const QString& className, QObject* object);
};

}  // namespace window
