// SPDX-License-Identifier: MIT
#pragma once

// What a screen reader is told of the drive list. On this platform the
// toolkit's own account of a drop-down list names it by its current entry,
// so the list would be spoken as "/"; this one keeps the list's accessible
// name, tells the entry as its value, and opens the list on request.

#include <QAccessibleWidget>

namespace window {

class DriveList;

class DriveListAccessible : public QAccessibleWidget {
 public:
  explicit DriveListAccessible(DriveList* list);

  QString text(QAccessible::Text t) const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

  /// The factory for QAccessible::installFactory: an account of every drive
  /// list, and of nothing else.
  static QAccessibleInterface* Create(const QString& className, QObject* object);
};

}  // namespace window
