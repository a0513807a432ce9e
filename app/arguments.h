// SPDX-License-Identifier: MIT
#pragma once

// The program's command line: one parser, getopt_long as the GNU tools have
// it, for the window and for the four commands run without it. It needs no
// toolkit, so that the commands start as fast as the tools around them.

#include <optional>
#include <string>

#include "cli/command_line.h"

namespace app {

struct Arguments {
  enum class Mode {
    Window,    ///< open the window, on `path` when one is given
    Commands,  ///< run `run` without a window
    Help,      ///< print HelpText()
    Version,   ///< print VersionText()
    Usage,     ///< a usage error, told in `error`
  };
  Mode mode = Mode::Window;
  std::optional<std::string> path;  ///< as given, in the file system's encoding
  cli::CommandLineRun run;
  std::string error;  ///< without the program's name
};

/// Reads argv. Options may come before, between and after the paths; "--"
/// ends them. Long options may be shortened to any unique prefix ("--di"). A
/// word with one dash is one option: a cluster of the short options ("-qh")
/// or else unknown as a whole, as a file name that begins with '-' would be.
Arguments ParseArguments(int argc, char* const* argv);

/// What --help prints: the usage, every option, the exit statuses.
std::string HelpText();

/// What --version prints.
std::string VersionText();

/// The variable in which the wavheader command hands the window's program
/// the folder that holds the command, on which the window opens by default;
/// the program's arguments hold only the path that the user gave.
inline constexpr const char* kProgramFolderVariable = "WAVHEADER_PROGRAM_FOLDER";

}  // namespace app
