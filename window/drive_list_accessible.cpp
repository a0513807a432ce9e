// SPDX-License-Identifier: MIT
#include "window/drive_list_accessible.h"

#include "window/list_views.h"

namespace window {

DriveListAccessible::DriveListAccessible(DriveList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

QString DriveListAccessible::text(QAccessible::Text t) const {
  // The current entry is given as the value only; the name and the other texts come from the base
  // class.
  if (t == QAccessible::Value) return static_cast<const DriveList*>(widget())->currentText();
  return QAccessibleWidget::text(t);
}

QStringList DriveListAccessible::actionNames() const { return QAccessibleWidget::actionNames() << showMenuAction(); }

void DriveListAccessible::doAction(const QString& actionName) {
  if (actionName == showMenuAction()) {
    static_cast<DriveList*>(widget())->showPopup();
    return;
  }
  QAccessibleWidget::doAction(actionName);
}

QAccessibleInterface* DriveListAccessible::Create(const QString& className, QObject* object) {
  auto* list = qobject_cast<DriveList*>(object);
  // The toolkit may also ask with the name of a base class of the object, so the object's type
  // alone does not decide: the name asked for must be DriveList's own.
  if (list == nullptr || className != QLatin1StringView(DriveList::staticMetaObject.className())) return nullptr;
  return new DriveListAccessible(list);
}

}  // namespace window
