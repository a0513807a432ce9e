// SPDX-License-Identifier: MIT
// The least a Qt Widgets program does to show a window: a QApplication and
// one plain QWidget of the window's size, shown, until it is closed. The
// window's start is timed against it.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(517, 544);
  window.show();
  return QApplication::exec();
}
