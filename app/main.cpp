// SPDX-License-Identifier: MIT
// Start-up: the command line is read first, with no application object, so
// that --help, --version and the commands run without a display. Only the
// window makes a QApplication: it is built, opened on its start folder,
// shown, and the event loop runs until it is closed. Nothing is saved.

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "app/arguments.h"
#include "app/process.h"
#include "app/start.h"
#include "commands/command_line.h"
#include "commands/interrupts.h"
#include "wav/wav_header.h"
#include "window/form1.h"

namespace {

// The name identifies the program to the desktop (its window class); it is
// deliberately not a display name, which the toolkit would append to the
// window's title.
void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("wavheader"));
  QCoreApplication::setApplicationVersion(QStringLiteral(WAVHEADER_VERSION));
}

// Runs the window until it is closed; returns the signal that ended it
// instead, if one did.
int OpenWindow(const char* programName, const std::optional<QByteArray>& path, commands::Interrupts& interrupts) {
  // The toolkit sees only the program's name: the arguments are the parser's,
  // and a FILE such as "-reverse" after "--" is not an option of the toolkit.
  std::string name = programName;
  int toolkitArgc = 1;
  std::array<char*, 2> toolkitArgv = {name.data(), nullptr};
  QApplication application(toolkitArgc, toolkitArgv.data());
  NameApplication();
  QGuiApplication::setDesktopFileName(QStringLiteral(WAVHEADER_APP_ID));

  window::Form1 form(wav::Module1::SharedHeader());
  const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  const QString failure = app::OpenStart(form, path, app::DefaultStartFolder(programFolder, std::getenv("HOME")));
  // Ctrl-C in the terminal, or SIGTERM or SIGHUP, closes the window as its
  // close button does: a create that is copying stops and removes its
  // incomplete output.
  std::optional<QSocketNotifier> interrupt;
  if (interrupts.Descriptor() >= 0) {
    interrupt.emplace(interrupts.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&*interrupt, &QSocketNotifier::activated, &form, [&] {
      if (interrupts.Caught() == 0) return;
      interrupt->setEnabled(false);
      form.close();
      QCoreApplication::exit();
    });
  }
  form.show();
  // The box stands over the shown window, within the event loop, which then
  // ends it too when the program is told to end.
  if (!failure.isEmpty()) form.ShowMessageOnceShown(failure);
  QApplication::exec();
  return interrupts.Caught();
}

}  // namespace

int main(int argc, char* argv[]) {
  app::SettleProcess();
  QCommandLineParser parser;
  const app::Arguments arguments = app::ParseArguments(argc, argv, parser);
  switch (arguments.mode) {
    case app::Arguments::Mode::Window: {
      int interrupt = 0;
      {
        // Before the toolkit starts any thread, so that every thread holds
        // the signals back.
        commands::Interrupts interrupts;
        interrupt = OpenWindow(argv[0], arguments.path, interrupts);
      }
      if (interrupt != 0) commands::Interrupts::EndBy(interrupt);
      return commands::kExitSuccess;
    }
    case app::Arguments::Mode::Commands: {
      int status = commands::kExitFailure;
      int interrupt = 0;
      {
        // Ctrl-C during a create removes its incomplete output before the
        // program ends by the signal.
        commands::Interrupts interrupts;
        commands::CommandLineStreams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
        streams.interrupts = &interrupts;
        status = commands::RunCommandLine(arguments.run, streams);
        interrupt = interrupts.Caught();
      }
      if (interrupt != 0) commands::Interrupts::EndBy(interrupt);
      return status;
    }
    case app::Arguments::Mode::Usage:
      std::cerr << "wavheader: " << arguments.error.toStdString() << "\nTry 'wavheader --help' for more information.\n";
      return commands::kExitUsage;
    case app::Arguments::Mode::Help:
    case app::Arguments::Mode::Version: {
      // The parser takes the program's name and version from an application
      // object; a core one needs no display. The usage line names the
      // program as it is installed, not by the path it was started with.
      std::string name = "wavheader";
      std::array<char*, 2> named = {name.data(), nullptr};
      int namedCount = 1;
      QCoreApplication core(namedCount, named.data());
      NameApplication();
      if (arguments.mode == app::Arguments::Mode::Help) parser.showHelp(commands::kExitSuccess);
      parser.showVersion();
    }
  }
  return commands::kExitUsage;
}
