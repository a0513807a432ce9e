// SPDX-License-Identifier: MIT
#include "window/copy_progress_dialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/host.h"
#include "window/message_box.h"

namespace window {
namespace {

constexpr int kBarSteps = 1000;

QString Grouped(std::int64_t number) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(number)); }

}  // namespace

QString CopiedText(std::int64_t copied, std::int64_t total) {
  return QStringLiteral("%1 of %2 bytes copied (%3%)")
      .arg(Grouped(copied), Grouped(total))
      .arg(commands::PerCentCopied(copied, total));
}

CopyProgressDialog::CopyProgressDialog(const QString& caption, QWidget* parent)
    : QDialog(parent), text_(new QLabel(this)), bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("CopyProgress"));
  setWindowTitle(caption);
  text_->setTextFormat(Qt::PlainText);
  bar_->setRange(0, kBarSteps);
  bar_->setTextVisible(false);
  bar_->setAccessibleName(QStringLiteral("Bytes copied"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  // Cancel takes Space and a click, never Return or Enter: with no default
  // button, the dialog lets them pass unused.
  for (QAbstractButton* button : buttons->buttons()) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      push->setAutoDefault(false);
      push->setDefault(false);
    }
  }
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Narrow, so that it finds room beside what the user watches: the text
  // wraps at its spaces, at most one number a line, and keeps the height of
  // three lines, so that the dialog never changes its size.
  const QFontMetrics metrics = text_->fontMetrics();
  text_->setWordWrap(true);
  // It is as wide as its caption needs in a title bar with a window
  // manager's buttons beside it, as a message box is: that width inside its
  // margins.
  text_->setFixedWidth(
      std::max(metrics.horizontalAdvance(QStringLiteral("2,147,483,611 bytes")), MessageBoxWidth(caption, *this)));
  text_->setMinimumHeight(3 * metrics.lineSpacing());
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The bar spans the text, whatever width the style would give it.
  bar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  SetCopied(0, 0);
}

void CopyProgressDialog::SetCopied(std::int64_t copied, std::int64_t total) {
  text_->setText(CopiedText(copied, total));
  bar_->setValue(total > 0 ? static_cast<int>(copied * kBarSteps / total) : 0);
}

void CopyProgressDialog::ShowOver(const QWidget& window, const QRect& place) {
  adjustSize();
  // The frame as far as the platform knows it before the dialog is shown.
  create();
  const QSize framed = frameSize();
  // Centred over the place, but within the window where it is narrower than
  // the window: a caption that needs more width than the place has moves it
  // in from the window's edge.
  const QPoint corner = window.mapToGlobal(QPoint(0, 0));
  QPoint topLeft = window.mapToGlobal(place.center()) - QPoint(framed.width() / 2, framed.height() / 2);
  topLeft.setX(std::max(corner.x(), std::min(topLeft.x(), corner.x() + window.width() - framed.width())));
  topLeft.setY(std::max(corner.y(), std::min(topLeft.y(), corner.y() + window.height() - framed.height())));
  move(topLeft);
  show();
}

void CopyProgressDialog::keyPressEvent(QKeyEvent* event) {
  // A key that repeats was held down before: Escape held since the box
  // before does not cancel either.
  if (event->isAutoRepeat()) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace window
