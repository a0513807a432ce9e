// Start-up: the window is built, its Load runs, it is shown, and the event
// loop runs until the window is closed. Nothing is read or saved.

#include <QApplication>

#include "wav/wav_header.h"
#include "window/form1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The name identifies the program to the desktop; it is deliberately not a
  // display name, which the toolkit would append to the window's title.
  QApplication::setApplicationName(QStringLiteral("wavheader"));

  window::Form1 form(wav::Module1::SharedHeader());
  form.Load();
  form.show();
  return QApplication::exec();
}
