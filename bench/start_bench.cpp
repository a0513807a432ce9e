// SPDX-License-Identifier: MIT
// Times the window's start as the program makes it: Form1 built, its Load run
// on a start folder, the window shown and painted once. A start folder with
// 10,000 files and an empty one take turns for several rounds; the medians
// are printed, and last their ratio. The lists are filled from a worker
// thread, so the time until they show every entry is printed as well. Also
// times filling the file list with a folder of 100,000 files.
//
//   start_bench [ROUNDS]    (15 by default)
//
// Folders go in $BENCH_DIR, else the temporary folder. The platform is the
// offscreen one unless QT_QPA_PLATFORM asks for another.

#include <fcntl.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wav/wav_header.h"
#include "window/drive_list_accessible.h"
#include "window/form1.h"
#include "window/list_views.h"

namespace {

// Notes the window's first paint.
class FirstPaint : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

bool MakeFiles(const QString& folder, int count) {
  if (!QDir().mkpath(folder)) return false;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file%06d.bin", i);
    const std::string path = QFile::encodeName(folder).toStdString() + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

struct StartTimes {
  double painted = 0;  // the window painted once
  double filled = 0;   // both lists show every entry
};

void WaitForLists(const window::Form1& form) {
  const auto* dirs = form.findChild<window::DirList*>(QStringLiteral("Dir1"));
  const auto* files = form.findChild<window::FileList*>(QStringLiteral("File1"));
  while (dirs->Pending() || files->Pending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

StartTimes Start(const QString& folder) {
  QElapsedTimer timer;
  timer.start();
  wav::WavHeader shared;
  window::Form1 form(shared);
  form.Load(QFile::encodeName(folder));
  FirstPaint watcher;
  form.installEventFilter(&watcher);
  form.show();
  while (!watcher.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  StartTimes times;
  times.painted = Milliseconds(timer);
  form.removeEventFilter(&watcher);
  WaitForLists(form);
  times.filled = Milliseconds(timer);
  return times;
}

double FillMilliseconds(const QString& folder) {
  wav::WavHeader shared;
  window::Form1 form(shared);
  auto* files = form.findChild<window::FileList*>(QStringLiteral("File1"));
  WaitForLists(form);
  QElapsedTimer timer;
  timer.start();
  if (form.Choose(QFile::encodeName(folder))) return -1;
  while (files->Pending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double elapsed = Milliseconds(timer);
  if (files->Names().size() != 100'000)
    std::fprintf(stderr, "the file list holds %lld files\n", static_cast<long long>(files->Names().size()));
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  QApplication application(argc, argv);
  // As the window's program does at its start.
  QAccessible::installFactory(&window::DriveListAccessible::Create);

  const QString base = qEnvironmentVariableIsEmpty("BENCH_DIR") ? QDir::tempPath() : qEnvironmentVariable("BENCH_DIR");
  QTemporaryDir work(base + "/start_bench-XXXXXX");
  const QString empty = work.filePath("empty");
  const QString tenThousand = work.filePath("10k");
  const QString hundredThousand = work.filePath("100k");
  if (!work.isValid() || !MakeFiles(empty, 0) || !MakeFiles(tenThousand, 10'000) ||
      !MakeFiles(hundredThousand, 100'000)) {
    std::fprintf(stderr, "cannot make the folders in %s\n", qPrintable(base));
    return 1;
  }
  // Before Load the lists show the current directory; the same empty one for every start.
  if (!QDir::setCurrent(empty)) return 1;

  Start(empty);  // fonts, styles and plugins load once per run
  std::vector<double> emptyTimes;
  std::vector<double> fullTimes;
  std::vector<double> emptyFilled;
  std::vector<double> fullFilled;
  auto run = [&](const QString& folder, std::vector<double>& painted, std::vector<double>& filled) {
    const StartTimes times = Start(folder);
    painted.push_back(times.painted);
    filled.push_back(times.filled);
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      run(tenThousand, fullTimes, fullFilled);
      run(empty, emptyTimes, emptyFilled);
    } else {
      run(empty, emptyTimes, emptyFilled);
      run(tenThousand, fullTimes, fullFilled);
    }
  }
  std::vector<double> fillTimes;
  fillTimes.reserve(3);
  for (int i = 0; i < 3; ++i) fillTimes.push_back(FillMilliseconds(hundredThousand));

  const double emptyMedian = Median(emptyTimes);
  const double fullMedian = Median(fullTimes);
  std::printf("start, empty folder: median %.2f ms over %d rounds\n", emptyMedian, rounds);
  std::printf("start, 10,000 files: median %.2f ms over %d rounds\n", fullMedian, rounds);
  std::printf("until the lists are full, empty folder: median %.2f ms\n", Median(emptyFilled));
  std::printf("until the lists are full, 10,000 files: median %.2f ms\n", Median(fullFilled));
  std::printf("file list filled with 100,000 files: median %.2f ms over 3 runs\n", Median(fillTimes));
  std::printf("start 10k/empty ratio: %.2f\n", fullMedian / emptyMedian);
  return 0;
}
