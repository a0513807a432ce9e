// SPDX-License-Identifier: MIT
#include "window/window_accessible.h"

#include "window/form1.h"

namespace window {

// Reports Form1 to assistive tools with the Window role. Create checks the class name besides the
// cast, because Qt may also ask under a base class's name.
WindowAccessible::WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

QAccessibleInterface* WindowAccessible::Create(const QString& className, QObject* object) {
  auto* form = qobject_cast<Form1*>(object);
  if (form == nullptr || className != QLatin1StringView(Form1::staticMetaObject.className())) return nullptr;
  return new WindowAccessible(form);
}

}  // namespace window
