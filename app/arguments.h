// SPDX-License-Identifier: MIT
#pragma once

// The program's command line: one parser for the window and for the two
// commands run without it.

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <optional>

#include "commands/command_line.h"

namespace app {

struct Arguments {
  enum class Mode {
    Window,    ///< open the window, on `path` when one is given
    Commands,  ///< run `run` without a window
    Help,      ///< print the parser's help
    Version,   ///< print the version
    Usage,     ///< a usage error, told in `error`
  };
  Mode mode = Mode::Window;
  std::optional<QByteArray> path;
  commands::CommandLineRun run;
  QString error;
};

/// Sets up the parser with every option and reads argv with it. Needs no
/// application object; paths keep the bytes they were given as.
Arguments ParseArguments(int argc, const char* const* argv, QCommandLineParser& parser);

}  // namespace app
