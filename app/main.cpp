// SPDX-License-Identifier: MIT
// The wavheader command: --create, --display, --repair, --guess, --help and --version
// run here, with no toolkit loaded, so that the program starts as fast as the
// tools that scripts use beside it. The window is a program of its own, which this
// one becomes (exec) when it is asked for: the same process, the same
// arguments' meaning, and the toolkit loaded only then.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/arguments.h"
#include "app/interrupts.h"
#include "app/process.h"
#include "cli/command_line.h"
#include "cli/output.h"
#include "commands/message.h"
#include "files/paths.h"

namespace {

// Writes one line on standard error. The program writes through buffers of
// its own and never through the standard streams, whose start-up a short
// run would pay for.
void PrintError(const std::string& line) {
  cli::FileOutput err(STDERR_FILENO, -1, 4096);
  err << line << '\n';
  err.Flush();
}

// The program's failure to open the window, in the form of every failure line.
void PrintWindowFailure(const std::string& why) {
  PrintError(cli::FailureLine(cli::kProgramName, "open the window", "", why));
}

// The folder that holds this program's file, links resolved; empty when the
// system does not tell.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  std::string folder = wav::SplitPath(path).directory;
  return folder.empty() ? "/" : folder;
}

// The places of the window's program, in the order in which they are tried:
// where the build put it (an absolute path), or where the install puts it
// beside this program's own folder (a relative one,
// WAVHEADER_WINDOW_PROGRAM), then, for a copy of this program alone in
// another folder, where this build and its package install it
// (WAVHEADER_WINDOW_PROGRAM_ELSEWHERE, absolute paths joined by ':').
std::vector<std::string> WindowPrograms(const std::string& programFolder) {
  const std::string named = WAVHEADER_WINDOW_PROGRAM;
  std::vector<std::string> places = {named.starts_with('/') ? named : wav::JoinPath(programFolder, named)};
  // Empty for the build tree's command.
  constexpr const char* kElsewhere = WAVHEADER_WINDOW_PROGRAM_ELSEWHERE;
  const std::string_view elsewhere = kElsewhere;
  for (std::size_t start = 0; start < elsewhere.size();) {
    const std::size_t end = std::min(elsewhere.find(':', start), elsewhere.size());
    if (end > start) places.emplace_back(elsewhere.substr(start, end - start));
    start = end + 1;
  }
  return places;
}

// Becomes the window's program, handing it the path, if any, as its one
// argument, so that the process shows only what the user typed, and this
// program's folder, on which the window opens by default, in its
// environment. Returns only when no place holds a program that starts.
int OpenWindow(const std::optional<std::string>& path) {
  const std::string folder = ProgramFolder();
  if (::setenv(app::kProgramFolderVariable, folder.c_str(), 1) != 0) {
    PrintWindowFailure(std::generic_category().message(errno));
    return cli::kExitFailure;
  }
  // The window's program takes the name of this one, which the desktop knows
  // it by (its window's class).
  std::string name = "wavheader";
  std::string given = path.value_or("");
  std::array<char*, 3> argv = {name.data(), path ? given.data() : nullptr, nullptr};
  std::string failures;
  for (const std::string& program : WindowPrograms(folder)) {
    ::execv(program.c_str(), argv.data());
    const std::error_code error(errno, std::generic_category());
    failures += (failures.empty() ? "" : "; ") + commands::QuotedName(program) + ": " + error.message();
    // Only a program that is not there sends the search on.
    if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) break;
  }
  PrintWindowFailure(failures);
  return cli::kExitFailure;
}

// Prints one text on standard output, as --help and --version do: lost
// output is a failure there too.
int Print(const std::string& text) {
  cli::FileOutput out(STDOUT_FILENO, -1);
  out << text;
  cli::FileOutput err(STDERR_FILENO, -1, 4096);
  return cli::FinishOutput(out, err, cli::kExitSuccess);
}

int RunCommands(const cli::CommandLineRun& run) {
  int status = cli::kExitFailure;
  int interrupt = 0;
  {
    // Ctrl-C, SIGQUIT, SIGTERM or SIGHUP during a create removes its
    // incomplete output before the program ends by the signal, unless the
    // output has taken its name already. A display writes no file and leaves
    // the signals to act at once, and so does a create into standard output,
    // which has no file of its own to remove.
    std::optional<app::Interrupts> interrupts;
    if (run.action == cli::CommandLineAction::Create && run.output != cli::kStandardStream) interrupts.emplace();
    const int stop = interrupts ? interrupts->Descriptor() : -1;
    cli::FileOutput out(STDOUT_FILENO, stop);
    cli::FileOutput err(STDERR_FILENO, stop, 4096);
    cli::CommandLineStreams streams{out, err, ::isatty(STDERR_FILENO) == 1};
    streams.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    streams.stopDescriptor = stop;
    const cli::CommandLineEnding ending = cli::RunCommandLine(run, streams);
    status = cli::FinishOutput(out, err, ending.status);
    err.Flush();
    // A signal that came only once every FILE was done is taken and goes:
    // the run did all that it was asked.
    if (interrupts) {
      const int caught = interrupts->Caught();
      if (ending.interrupted) interrupt = caught;
    }
  }
  if (interrupt != 0) app::Interrupts::EndBy(interrupt);
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  app::SettleProcess();
  const app::Arguments arguments = app::ParseArguments(argc, argv);
  switch (arguments.mode) {
    case app::Arguments::Mode::Window:
      return OpenWindow(arguments.path);
    case app::Arguments::Mode::Commands:
      return RunCommands(arguments.run);
    case app::Arguments::Mode::Help:
      return Print(app::HelpText());
    case app::Arguments::Mode::Version:
      return Print(app::VersionText());
    case app::Arguments::Mode::Usage:
      break;
  }
  PrintError(std::string(cli::kProgramName) + ": " + arguments.error +
             "\nTry 'wavheader --help' for more information.");
  return cli::kExitUsage;
}
