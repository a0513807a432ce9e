// SPDX-License-Identifier: MIT
#pragma once

// The dialog that follows a long copy: how many bytes have arrived, in bytes
// and per cent, and a Cancel button. Cancel (clicked, or Space on it),
// Escape and closing the dialog all reject it. Return and Enter do nothing
// here, nor does a key that repeats: a key held down to answer the box
// before, which repeats into the dialog once it appears, must not cancel.

#include <QDialog>
#include <QRect>
#include <QString>
#include <cstdint>

class QKeyEvent;
class QLabel;
class QProgressBar;

namespace window {

/// "1,048,576 of 2,097,152 bytes copied (50%)": whole per cents, rounded down,
/// so that 100% means every byte, as the command line shows them.
QString CopiedText(std::int64_t copied, std::int64_t total);

class CopyProgressDialog : public QDialog {
  Q_OBJECT
 public:
  /// A dialog of `parent`'s window that stays above it, captioned `caption`.
  /// It blocks nothing: the window keeps its close button, and whoever
  /// shows the dialog decides what the window takes meanwhile.
  CopyProgressDialog(const QString& caption, QWidget* parent);

  void SetCopied(std::int64_t copied, std::int64_t total);
  /// Shows the dialog centred over `place`, in `window`'s coordinates, and
  /// within the window as far as it fits.
  void ShowOver(const QWidget& window, const QRect& place);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* text_;
  QProgressBar* bar_;
};

}  // namespace window
