// SPDX-License-Identifier: MIT
#include "window/message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

namespace window {

int MessageBoxWidth(const QString& caption, const QWidget& box) {
  QFont title = box.font();
  title.setBold(true);
  const int buttons = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return QFontMetrics(title).horizontalAdvance(caption) + buttons;
}

void ShowMessageBox(const QString& caption, const QString& prompt, QWidget& parent) {
  QMessageBox box(QMessageBox::NoIcon, caption, prompt, QMessageBox::Ok, &parent);
  box.setTextFormat(Qt::PlainText);
  // The box is as wide as its text asks, and wide enough for its caption in
  // a title bar with a window manager's buttons beside it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid != nullptr) {
    const int width = MessageBoxWidth(box.windowTitle(), box);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.exec();
}

}  // namespace window
