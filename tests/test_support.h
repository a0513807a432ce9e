// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "commands/host.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

/// A fresh directory on the real file system, removed with everything in it.
class TempDir {
 public:
  /// In the system's temporary folder.
  TempDir();
  /// In `parent`, to try another file system.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string String() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  /// The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

/// An access ACL in the kernel's form (version 2, then each entry's tag,
/// permission and id, least significant byte first): the owner rw-, the user
/// 4242 rw-, the owning group r--, the mask rw-, others ---. Its mask shows
/// as the group's bits of the mode, wider than what the group has.
inline const std::string kWideMaskAcl(
    "\x02\x00\x00\x00"
    "\x01\x00\x06\x00\xff\xff\xff\xff"
    "\x02\x00\x06\x00\x92\x10\x00\x00"
    "\x04\x00\x04\x00\xff\xff\xff\xff"
    "\x10\x00\x06\x00\xff\xff\xff\xff"
    "\x20\x00\x00\x00\xff\xff\xff\xff",
    44);

/// Makes every later call of the system call `number` by the calling thread
/// (and the threads it starts) fail with `error`, without running it, as a
/// faulty device or a file system that lacks the call would answer; says
/// whether the kernel took the filter. Lasts as long as the thread: call it
/// in a child process.
bool FailSystemCall(long number, int error);

/// Whether `program` is on the PATH.
bool Installed(const std::string& program);

/// "52 49 46 46" → {0x52, 0x49, 0x46, 0x46}.
Bytes Hex(const std::string& text);
/// The low `width` bytes of the value, least significant first.
Bytes Le(std::uint64_t value, std::size_t width);
/// The parts one after the other.
Bytes Cat(std::initializer_list<Bytes> parts);
/// `count` bytes that differ from their neighbours, the same for the same count.
Bytes Pattern(std::size_t count);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

/// How much of a file's content the page cache still holds unwritten, from
/// the kernel's cachestat call.
struct UnwrittenPages {
  std::uint64_t dirty = 0;
  std::uint64_t writeback = 0;
};
/// False where the kernel cannot tell (before Linux 6.5).
bool AskUnwrittenPages(const std::filesystem::path& path, UnwrittenPages& pages);

/// A writer that waits in open() on the FIFO at `fifo`, as `echo > fifo`
/// waits for a reader: any open of the FIFO for reading would let it go on.
/// Built once the writer's thread waits inside open(); whether the FIFO was
/// opened since then shows in an inotify watch, as the open itself raises
/// its event before it returns. Dropped, it opens the FIFO for reading
/// itself, so that the writer ends, and waits for it.
class WaitingFifoWriter {
 public:
  explicit WaitingFifoWriter(std::filesystem::path fifo);
  ~WaitingFifoWriter();
  WaitingFifoWriter(const WaitingFifoWriter&) = delete;
  WaitingFifoWriter& operator=(const WaitingFifoWriter&) = delete;

  /// Whether anything has opened the FIFO since the writer began to wait.
  bool Opened() const;

 private:
  std::filesystem::path fifo_;
  int watch_ = -1;
  std::thread writer_;
};

/// Runs the test that is running now once more, in a process of its own as
/// the user and group nobody (65534) with no groups, through setpriv, and
/// expects it to run there and pass: for root, whom the permissions that a
/// test checks do not stop. `home` becomes that user's, and holds that run's
/// temporary folders.
void ExpectPassesUnprivileged(const TempDir& home);

/// A thread that runs `work`, of which a test can ask where the kernel has
/// it wait: the answer that a wait for a blocked call needs, in place of a
/// guessed time. Joined when dropped.
class WatchedThread {
 public:
  explicit WatchedThread(std::function<void()> work);
  ~WatchedThread() { Join(); }
  WatchedThread(const WatchedThread&) = delete;
  WatchedThread& operator=(const WatchedThread&) = delete;

  /// Waits until the thread sleeps in one of the kernel functions `wchans`
  /// (as /proc/self/task/N/wchan names them: "wait_for_partner" in the open
  /// of a FIFO, "do_sys_poll" in poll(), "pipe_write" in a write into a
  /// full pipe, "anon_pipe_write" on newer kernels), and says true; says
  /// false as soon as the work has ended instead, or after ten seconds of
  /// neither.
  bool WaitUntilAsleepIn(std::initializer_list<std::string_view> wchans) const;
  /// Whether it sleeps in one of them now.
  bool AsleepIn(std::initializer_list<std::string_view> wchans) const;
  bool Ended() const { return ended_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<pid_t> id_{0};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

/// Records what a command asks of its window. The hooks run at the moment
/// the window would be busy, so that a test can change the file system then.
class RecordingHost : public commands::Host {
 public:
  void ShowMessage(const commands::Message& message) override {
    messages.push_back(message.text);
    kinds.push_back(message.kind);
    reasons.push_back(message.reason);
    whys.push_back(message.why);
    if (onMessage) onMessage(message.text);
  }
  void Repaint() override {
    ++repaints;
    if (onRepaint) onRepaint();
  }
  bool Progress(std::int64_t copied, std::int64_t total) override {
    progress.emplace_back(copied, total);
    return !onProgress || onProgress(copied, total);
  }
  void Step(commands::WriteStep step) override {
    if (onStep) onStep(step);
  }
  void Found(const commands::CreateResult& sofar) override { found = sofar; }

  std::vector<std::string> messages;
  /// The kind of each message, and the reason that came with it.
  std::vector<commands::MessageKind> kinds;
  std::vector<std::error_code> reasons;
  /// The reason of each failure as the command line tells it, what became
  /// of the output included.
  std::vector<std::string> whys;
  int repaints = 0;
  /// What a create last said it had settled.
  commands::CreateResult found;
  /// Every (copied, total) report, in order.
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::function<void(const std::string& prompt)> onMessage;
  std::function<void()> onRepaint;
  /// Answers a report; without it every report is answered "go on".
  std::function<bool(std::int64_t copied, std::int64_t total)> onProgress;
  std::function<void(commands::WriteStep step)> onStep;
};

}  // namespace testing_support
