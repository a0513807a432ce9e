// SPDX-License-Identifier: MIT
// A bare Qt window that measures its text before it is shown, as any window
// sized by its font does: a QApplication and one plain QWidget of the
// window's size, a caption measured in its font, which loads the font
// database, then shown, until it is closed. The window's start is timed
// against it beside the plain bare window.

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare, measured"));
  const int width = QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Header 44 bytes"));
  window.resize(517 + width % 2, 544);
  window.show();
  return QApplication::exec();
}
