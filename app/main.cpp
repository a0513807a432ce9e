// SPDX-License-Identifier: MIT
// The wavheader command: --create, --display, --repair, --help and --version
// run here, with no toolkit loaded, so that the program starts as fast as the
// tools that scripts use beside it. The window is a program of its own, which this
// one becomes (exec) when it is asked for: the same process, the same
// arguments' meaning, and the toolkit loaded only then.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>

#include "app/arguments.h"
#include "app/interrupts.h"
#include "app/process.h"
#include "cli/command_line.h"
#include "cli/output.h"
#include "wav/escapes.h"

namespace {

// Writes "wavheader: TEXT" and a line end on standard error. The program
// writes through buffers of its own and never through the standard streams,
// whose start-up a short run would pay for.
void PrintError(const std::string& text) {
  cli::FileOutput buffer(STDERR_FILENO, -1, 4096);
  std::ostream err(&buffer);
  err << "wavheader: " << text << '\n' << std::flush;
}

// The folder that holds this program's file, links resolved; empty when the
// system does not tell.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The window's program, where the build or the install put it: a path from
// the build, or one in the install's layout, taken from this program's own
// folder (WAVHEADER_WINDOW_PROGRAM).
std::string WindowProgram(const std::string& programFolder) {
  std::string named = WAVHEADER_WINDOW_PROGRAM;
  if (named.starts_with('/')) return named;
  return programFolder + '/' + named;
}

// Becomes the window's program, handing it this program's folder, on which
// the window opens by default, and the path, if any. Returns only when that
// fails.
int OpenWindow(const std::optional<std::string>& path) {
  const std::string folder = ProgramFolder();
  const std::string program = WindowProgram(folder);
  // The window's program takes the name of this one, which the desktop knows
  // it by (its window's class).
  std::string name = "wavheader";
  std::string given = path.value_or("");
  std::array<char*, 5> argv = {name.data(), const_cast<char*>(folder.c_str()), nullptr, nullptr, nullptr};
  if (path) argv[2] = given.data();
  ::execv(program.c_str(), argv.data());
  const std::error_code error(errno, std::generic_category());
  PrintError("cannot open the window: '" + wav::EscapedText(program) + "': " + error.message());
  return cli::kExitFailure;
}

// Prints one text on standard output, as --help and --version do: lost
// output is a failure there too.
int Print(const std::string& text) {
  cli::FileOutput buffer(STDOUT_FILENO, -1);
  std::ostream out(&buffer);
  out << text;
  cli::FileOutput errBuffer(STDERR_FILENO, -1, 4096);
  std::ostream err(&errBuffer);
  return cli::FinishOutput(out, buffer, err, cli::kExitSuccess);
}

int RunCommands(const cli::CommandLineRun& run) {
  int status = cli::kExitFailure;
  int interrupt = 0;
  {
    // Ctrl-C, SIGQUIT, SIGTERM or SIGHUP during a create removes its
    // incomplete output before the program ends by the signal, unless the
    // output has taken its name already. A display writes no file and leaves
    // the signals to act at once.
    std::optional<app::Interrupts> interrupts;
    if (run.action == cli::CommandLineAction::Create) interrupts.emplace();
    const int stop = interrupts ? interrupts->Descriptor() : -1;
    cli::FileOutput outBuffer(STDOUT_FILENO, stop);
    cli::FileOutput errBuffer(STDERR_FILENO, stop, 4096);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    cli::CommandLineStreams streams{out, err, ::isatty(STDERR_FILENO) == 1};
    streams.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    streams.stopDescriptor = stop;
    const cli::CommandLineEnding ending = cli::RunCommandLine(run, streams);
    status = cli::FinishOutput(out, outBuffer, err, ending.status);
    err.flush();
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
  PrintError(arguments.error + "\nTry 'wavheader --help' for more information.");
  return cli::kExitUsage;
}
