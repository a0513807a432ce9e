// SPDX-License-Identifier: MIT
// The window's program, which the wavheader command becomes when the window
// is asked for:
//   WAVHEADER_PROGRAM_FOLDER=FOLDER wavheader-window [PATH]
// FOLDER holds the wavheader that was started, on which the window opens
// when no PATH is given and the user may create files there. The platform is
// chosen, the QApplication built, the window opened on its start folder and
// shown, and the event loop runs until it is closed. Nothing is saved.

#include <fontconfig/fontconfig.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/arguments.h"
#include "app/display.h"
#include "app/interrupts.h"
#include "app/process.h"
#include "app/start.h"
#include "cli/exit_status.h"
#include "cli/failure_line.h"
#include "wav/wav_header.h"
#include "window/drive_list_accessible.h"
#include "window/form1.h"
#include "window/window_accessible.h"

namespace {

// Runs a task on a thread of its own, and gives the thread, or nothing
// where none can be started: the toolkit then does the task itself when it
// first needs it.
std::optional<std::jthread> RunAside(void (*task)()) {
  try {
    return std::jthread(task);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Connects the session bus aside, where the platform has a screen reader
// bridge. The toolkit's bridge on X and Wayland connects the bus when the
// first list is built, and where no bus is running the bus library forks
// the process to try to launch one: some milliseconds that the window's map
// would wait for, spent meanwhile beside the font database's load. The
// bridge then takes the same connection.
std::optional<std::jthread> ConnectSessionBusAside() {
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1StringView("xcb") && !platform.startsWith(QLatin1StringView("wayland"))) return std::nullopt;
  return RunAside([] { QDBusConnection::sessionBus(); });
}

// Runs the window until it is closed; returns the signal that ended it
// instead, if one did.
int OpenWindow(const char* programName, std::string platform, const std::string& programFolder,
               const std::optional<QByteArray>& path, app::Interrupts& interrupts) {
  // The toolkit sees only the program's name and the platform chosen: the
  // arguments are the parser's, and a FILE such as "-reverse" is not an
  // option of the toolkit.
  std::string name = programName;
  std::string platformOption = "-platform";
  std::vector<char*> toolkitArgv = {name.data()};
  if (!platform.empty()) toolkitArgv.insert(toolkitArgv.end(), {platformOption.data(), platform.data()});
  int toolkitArgc = static_cast<int>(toolkitArgv.size());
  toolkitArgv.push_back(nullptr);
  // The font configuration and the font caches, which the window's first
  // measure of a text would load on the main thread, some 3 ms, load while
  // the toolkit connects to the display; the toolkit then finds them
  // loaded. Done before its first look at a font, which would load them
  // once more while this load runs.
  std::optional<std::jthread> fonts = RunAside([] { FcInit(); });
  QApplication application(toolkitArgc, toolkitArgv.data());
  fonts.reset();
  // Ended before the toolkit is.
  const std::optional<std::jthread> bus = ConnectSessionBusAside();
  // The name identifies the program to the desktop (its window class); it is
  // deliberately not a display name, which the toolkit would append to the
  // window's title.
  QCoreApplication::setApplicationName(QStringLiteral("wavheader"));
  QCoreApplication::setApplicationVersion(QStringLiteral(WAVHEADER_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(WAVHEADER_APP_ID));
  // Screen readers hear the drive list's choice and may open it, and know
  // the window as a frame.
  QAccessible::installFactory(&window::DriveListAccessible::Create);
  QAccessible::installFactory(&window::WindowAccessible::Create);

  // The one header of the run, given to both commands: all numbers 0 and
  // all ids four NUL characters at start.
  wav::WavHeader shared;
  window::Form1 form(shared);
  const QString failure = app::OpenStart(form, path, app::DefaultStartFolder(programFolder, std::getenv("HOME")));
  // Ctrl-C in the terminal, or SIGQUIT, SIGTERM or SIGHUP, closes the window
  // as its close button does: a create that is copying stops and removes its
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
  // Read once, and not handed on to anything the toolkit may start.
  const char* given = std::getenv(app::kProgramFolderVariable);
  const std::string programFolder = given != nullptr ? given : "";
  ::unsetenv(app::kProgramFolderVariable);
  if (given == nullptr || argc > 2) {
    std::fputs("wavheader-window: started by wavheader, which opens the window; run that instead\n", stderr);
    return cli::kExitUsage;
  }
  const app::PlatformChoice platform = app::ChoosePlatform(app::CurrentDisplayEnvironment());
  if (!platform.failure.empty()) {
    const std::string line = cli::FailureLine(
        cli::kProgramName, "open the window", "",
        "no display to open it on (" + platform.failure + "); --create, --display, --repair and --guess need none");
    std::fprintf(stderr, "%s\n", line.c_str());
    return cli::kExitFailure;
  }
  std::optional<QByteArray> path;
  if (argc == 2) path = QByteArray(argv[1]);
  int interrupt = 0;
  {
    // Before the toolkit starts any thread, so that every thread holds the
    // signals back.
    app::Interrupts interrupts;
    interrupt = OpenWindow(argv[0], platform.platform, programFolder, path, interrupts);
  }
  if (interrupt != 0) app::Interrupts::EndBy(interrupt);
  return cli::kExitSuccess;
}
