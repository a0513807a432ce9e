// SPDX-License-Identifier: MIT
#include "app/arguments.h"

#include <QFile>
#include <QStringList>
#include <cstring>

namespace app {
namespace {

// The arguments that the parser takes as positional, as the bytes they were
// given as: those that do not start with '-', "-" itself, and every one
// after "--". The parser's own copies are text, where bytes that are not
// UTF-8 are lost.
QList<QByteArray> RawPositionals(int argc, const char* const* argv) {
  QList<QByteArray> positionals;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
      positionals.append(QByteArray(argument));
    }
  }
  return positionals;
}

Arguments UsageError(const QString& error) {
  Arguments arguments;
  arguments.mode = Arguments::Mode::Usage;
  arguments.error = error;
  return arguments;
}

}  // namespace

Arguments ParseArguments(int argc, const char* const* argv, QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Put a WAV header in front of any file, or show the header a file starts with.\n"
                     "\n"
                     "With no option, opens the window: on FILE's folder with FILE chosen, on FOLDER,\n"
                     "or, with no path, on the program's folder when you may create files there and\n"
                     "on your home folder when not. --create and --display run without a window\n"
                     "and need no display."));
  const QCommandLineOption create(
      QStringLiteral("create"),
      QStringLiteral("Write WAV-HEADER-PLUS-<name>.WAV beside each FILE: a 44-byte PCM header "
                     "(2 channels, 44,100 Hz, 16 bits) followed by every byte of FILE."));
  const QCommandLineOption display(
      QStringLiteral("display"),
      QStringLiteral("Show the first 44 bytes of each FILE as the 13 header fields, with the file's "
                     "length and the chunk and data sizes that a correct header carries."));
  const QCommandLineOption json(QStringLiteral("json"),
                                QStringLiteral("With --create or --display: print one JSON object per FILE, "
                                               "one a line, and nothing else on standard output."));
  // The parser's own help option would also offer the toolkit's options,
  // which this parser, run before any application object, does not take;
  // its own version option is left out with it, for the wording.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  parser.addOptions({create, display, json, help, version});
  parser.addPositionalArgument(QStringLiteral("path"),
                               QStringLiteral("The file or folder to open the window on, or the FILEs to run "
                                              "--create or --display on. Exit status: 0 when every FILE "
                                              "succeeded, 1 when any failed, 2 for a usage error."),
                               QStringLiteral("[FILE | FOLDER | --create FILE... | --display FILE...]"));

  QStringList texts;
  for (int i = 0; i < argc; ++i) texts.append(QString::fromLocal8Bit(argv[i]));
  if (!parser.parse(texts)) return UsageError(parser.errorText());

  Arguments arguments;
  if (parser.isSet(help)) {
    arguments.mode = Arguments::Mode::Help;
    return arguments;
  }
  if (parser.isSet(version)) {
    arguments.mode = Arguments::Mode::Version;
    return arguments;
  }

  QList<QByteArray> paths = RawPositionals(argc, argv);
  const QStringList parsed = parser.positionalArguments();
  if (paths.size() != parsed.size()) {
    paths.clear();
    for (const QString& path : parsed) paths.append(QFile::encodeName(path));
  }

  const bool creating = parser.isSet(create);
  const bool displaying = parser.isSet(display);
  if (creating && displaying) return UsageError(QStringLiteral("--create and --display cannot be given together."));
  if (!creating && !displaying) {
    if (parser.isSet(json)) return UsageError(QStringLiteral("--json needs --create or --display."));
    if (paths.size() > 1) return UsageError(QStringLiteral("The window opens on one FILE or FOLDER only."));
    if (!paths.isEmpty()) arguments.path = paths.front();
    return arguments;
  }
  const QString command = creating ? QStringLiteral("--create") : QStringLiteral("--display");
  if (paths.isEmpty()) return UsageError(command + QStringLiteral(" needs at least one FILE."));
  arguments.mode = Arguments::Mode::Commands;
  arguments.run.action = creating ? commands::CommandLineAction::Create : commands::CommandLineAction::Display;
  arguments.run.json = parser.isSet(json);
  for (const QByteArray& path : paths) arguments.run.paths.push_back(path.toStdString());
  return arguments;
}

}  // namespace app
