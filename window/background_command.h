// SPDX-License-Identifier: MIT
#pragma once

// A command that runs on a thread of its own, so that the window goes on
// painting and answering the desktop while the command copies. The command
// sees an ordinary host: each message box and each repaint that it asks for
// is handed to the window's host on the window's thread, and the command
// waits for it there, as it would on that thread.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/host.h"

namespace window {

/// How far a copy has got, as its command last reported.
struct CopiedBytes {
  std::int64_t copied = 0;
  std::int64_t total = 0;  ///< 0 until the first report
};

class BackgroundCommand : public QObject {
  Q_OBJECT
 public:
  using Command = std::function<void(commands::Host&)>;

  /// `host` serves the command's message boxes and repaints on this thread.
  BackgroundCommand(commands::Host& host, Command command, QObject* parent = nullptr);
  /// Abandons a command that is still running and waits for its thread.
  ~BackgroundCommand() override;
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  /// Starts the command on its thread and processes this thread's events
  /// until it has ended. Returns false when the event loop was told to quit
  /// first; the command has then been abandoned, and has ended too.
  bool Run();

  /// From now on the command's progress reports answer "stop", and the
  /// stop descriptor is readable.
  void Cancel();
  /// Cancels, and skips every message box and repaint that the command asks
  /// for from now on, so that it ends soon and unseen: for a window that
  /// goes away while the command runs.
  void Abandon();
  bool Cancelled() const { return cancelled_.load(); }
  /// Readable once the command is cancelled, for the command's waits in
  /// the kernel (a write into a FIFO whose reader does not read) to end
  /// at; -1 where the system could give none.
  int StopDescriptor() const { return stop_; }

  /// The last progress report; read it on any thread at any time.
  CopiedBytes Copied() const { return {copied_.load(), total_.load()}; }

 signals:
  /// The command has returned; raised on the command's thread.
  void Ended();
  /// The command waits for a message box or a repaint; raised on its thread.
  void Asked();

 private:
  class Relay;
  // On the command's thread: has `task` run on this object's thread and
  // waits until it has, or until the command is abandoned.
  void Ask(std::function<void()> task);
  // On this object's thread.
  void Answer();

  commands::Host& host_;
  Command command_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::function<void()> asked_;  // guarded by mutex_; empty when nothing is asked
  bool abandoned_ = false;       // guarded by mutex_
  bool ended_ = false;           // this object's thread only
  std::atomic<bool> cancelled_ = false;
  int stop_ = -1;
  std::atomic<std::int64_t> copied_ = 0;
  std::atomic<std::int64_t> total_ = 0;
};

}  // namespace window
