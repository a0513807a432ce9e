// SPDX-License-Identifier: MIT
#include "window/background_command.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QEventLoop>
#include <cstdint>
#include <utility>

namespace window {

// The host that the command sees, on the command's thread.
class BackgroundCommand::Relay final : public commands::Host {
 public:
  explicit Relay(BackgroundCommand& owner) : owner_(owner) {}

  void ShowMessage(const commands::Message& message) override {
    owner_.Ask([this, message] { owner_.host_.ShowMessage(message); });
  }
  void Repaint() override {
    owner_.Ask([this] { owner_.host_.Repaint(); });
  }
  void Found(const commands::CreateResult& sofar) override {
    owner_.Ask([this, sofar] { owner_.host_.Found(sofar); });
  }
  bool Progress(std::int64_t copied, std::int64_t total) override {
    owner_.total_.store(total);
    owner_.copied_.store(copied);
    return !owner_.cancelled_.load();
  }

 private:
  BackgroundCommand& owner_;
};

BackgroundCommand::BackgroundCommand(commands::Host& host, Command command, QObject* parent)
    : QObject(parent), host_(host), command_(std::move(command)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  connect(this, &BackgroundCommand::Asked, this, &BackgroundCommand::Answer, Qt::QueuedConnection);
}

BackgroundCommand::~BackgroundCommand() {
  Abandon();
  if (thread_.joinable()) thread_.join();
  if (stop_ >= 0) ::close(stop_);
}

bool BackgroundCommand::Run() {
  Relay relay(*this);
  QEventLoop loop;
  // Raised on the command's thread, taken on this one.
  connect(
      this, &BackgroundCommand::Ended, &loop,
      [this, &loop] {
        ended_ = true;
        loop.quit();
      },
      Qt::QueuedConnection);
  thread_ = std::thread([this, &relay] {
    command_(relay);
    emit Ended();
  });
  if (!ended_) loop.exec();
  const bool ended = ended_;
  // Told to quit first: the command must not wait for a box that this
  // thread will never show.
  if (!ended) Abandon();
  thread_.join();
  return ended;
}

void BackgroundCommand::Cancel() {
  cancelled_.store(true);
  // Readable from now on: nothing reads the count back. A count that is
  // full already is readable already.
  const std::uint64_t one = 1;
  if (stop_ >= 0 && ::write(stop_, &one, sizeof one) < 0) {
    // EAGAIN: the count is at its most, and readable.
  }
}

void BackgroundCommand::Abandon() {
  Cancel();
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex so that Ask cannot miss it between testing its condition and going to
    // sleep.
    abandoned_ = true;
  }
  answered_.notify_all();
}

void BackgroundCommand::Ask(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (abandoned_) return;
  asked_ = std::move(task);
  emit Asked();
  answered_.wait(lock, [this] { return !asked_ || abandoned_; });
}

void BackgroundCommand::Answer() {
  std::function<void()> task;
  {
    const std::lock_guard lock(mutex_);
    if (abandoned_ || !asked_) return;
    // Copied, not moved: asked_ must stay filled while the task runs, because Ask takes an empty
    // one to mean done.
    task = asked_;
  }
  // Runs unlocked, so that Abandon can take the mutex if it is called while a message box is open.
  task();
  {
    const std::lock_guard lock(mutex_);
    asked_ = nullptr;
  }
  answered_.notify_all();
}

}  // namespace window
