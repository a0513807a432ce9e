// SPDX-License-Identifier: MIT
#include "commands/exact_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <span>

namespace commands {
namespace {

// A pipe of 1 MiB, the most that an unprivileged process may ask for by
// default, moves the bytes in batches large enough for the page cache to use
// large folios, also when the output offset is not a whole page.
constexpr int kPipeBytes = 1 << 20;
constexpr int kDefaultPipeBytes = 1 << 16;
constexpr std::size_t kBufferBytes = 1 << 20;

// The counts of bytes at which a copy tells how far it has got: the first
// once kProgressStep bytes have arrived, each next one once kProgressStep
// more have since the last it told, and none at `end` or past it, which is
// the caller's to report.
class ProgressSteps {
 public:
  explicit ProgressSteps(std::int64_t end = std::numeric_limits<std::int64_t>::max())
      : end_(end), next_(std::min(kProgressStep, end)) {}

  // The count at which the next step is told.
  std::int64_t Next() const { return next_; }
  // Whether `done` bytes complete a step to tell; the next step starts then.
  bool Reached(std::int64_t done) {
    if (done < next_ || done >= end_) return false;
    next_ = done < end_ - kProgressStep ? done + kProgressStep : end_;
    return true;
  }

 private:
  std::int64_t end_;
  std::int64_t next_;
};

// Counts the bytes that have reached the output and tells of each step of
// kProgressStep that they complete. Every move asks Room() first, so that no
// move crosses a step.
class Meter {
 public:
  Meter(std::int64_t length, const CopyProgress& progress) : length_(length), steps_(length), progress_(progress) {}

  std::int64_t Done() const { return done_; }
  std::int64_t Left() const { return length_ - done_; }
  // Nothing more to move: every byte is there, or the copy was asked to stop.
  bool Finished() const { return done_ == length_ || stopped_; }
  bool Stopped() const { return stopped_; }
  // The output's wait for room was stopped: nothing more moves.
  void Stop() { stopped_ = true; }
  // How many bytes the next move may carry: at most `most`, and never past
  // the next step.
  std::size_t Room(std::size_t most) const { return std::min(most, static_cast<std::size_t>(steps_.Next() - done_)); }

  void Moved(std::int64_t bytes) {
    done_ += bytes;
    if (steps_.Reached(done_)) stopped_ = !progress_(done_);
  }

 private:
  std::int64_t length_;
  std::int64_t done_ = 0;
  ProgressSteps steps_;
  bool stopped_ = false;
  const CopyProgress& progress_;
};

class Pipe {
 public:
  Pipe() {
    if (::pipe2(ends_.data(), O_CLOEXEC) != 0) ends_ = {-1, -1};
  }
  ~Pipe() {
    for (const int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int Out() const { return ends_[0]; }
  int In() const { return ends_[1]; }

  // Enlarges the pipe to kPipeBytes, or to the most that the limit allows,
  // as far as `needed` bytes call for it, and says how many bytes it holds;
  // 0 when there is no pipe.
  std::size_t Enlarge(std::int64_t needed) const {
    if (In() < 0) return 0;
    int bytes = -1;
    for (int asked = kPipeBytes; bytes < 0 && asked > kDefaultPipeBytes && needed > kDefaultPipeBytes; asked /= 2) {
      bytes = ::fcntl(In(), F_SETPIPE_SZ, asked);
    }
    if (bytes < 0) bytes = ::fcntl(In(), F_GETPIPE_SZ);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
  }

 private:
  std::array<int, 2> ends_{};
};

// The kernel moves the bytes from the input's pages into a pipe of the copy's
// own and from there into the output, with no trip through user space. It
// stops without a word where the kernel refuses or fails: the next way goes
// on from the last byte that reached the output (whatever is still in the
// pipe is read again), and reports a real failure itself. An output that
// StopWaitsWith made non-blocking is waited for, and a stopped wait stops
// the meter.
void SpliceThroughPipe(int input, const wav::File& output, std::int64_t offset, Meter& meter) {
  // No more than the kernel's own pipe holds: copy_file_range moves it in
  // one batch, and a pipe of the copy's own would only add its set-up.
  if (meter.Finished() || meter.Left() <= kDefaultPipeBytes) return;
  const Pipe pipe;
  const std::size_t capacity = pipe.Enlarge(meter.Left());
  if (capacity == 0) return;
  while (!meter.Finished()) {
    loff_t from = meter.Done();
    const ssize_t got = ::splice(input, &from, pipe.In(), nullptr, meter.Room(capacity), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t left = got; left > 0;) {
      loff_t to = offset + meter.Done();
      const ssize_t put = ::splice(pipe.Out(), nullptr, output.Descriptor(), output.InOrder() ? nullptr : &to,
                                   static_cast<std::size_t>(left), 0);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno == EAGAIN) {
        const std::error_code waited = output.AwaitRoom(output.StopDescriptor());
        if (waited == std::errc::operation_canceled) meter.Stop();
        if (waited) return;
        continue;
      }
      if (put <= 0) return;
      left -= put;
      meter.Moved(put);
    }
  }
}

// The kernel copies from file to file, where both file systems allow it.
// Stops without a word, as SpliceThroughPipe does.
void CopyInKernel(int input, int output, std::int64_t offset, bool inOrder, Meter& meter) {
  while (!meter.Finished()) {
    loff_t from = meter.Done();
    loff_t to = offset + from;
    const ssize_t moved =
        ::copy_file_range(input, &from, output, inOrder ? nullptr : &to, meter.Room(kProgressStep), 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return;
    meter.Moved(moved);
  }
}

// How a copy whose write failed ends: a write that StopWaitsWith stopped
// while it waited for room ends it as a stop.
CopyEnding WriteEnding(std::error_code error) {
  return error == std::errc::operation_canceled ? CopyEnding::kStopped : CopyEnding::kWriteFailed;
}

// Reads and writes through one buffer, taken only when the kernel has left
// bytes to copy: some pseudo files end early for the kernel's ways, and a
// failure shows here with the side it came from.
CopyResult CopyThroughBuffer(const wav::File& input, wav::File& output, std::int64_t offset, Meter& meter) {
  if (meter.Finished()) return {};
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
  while (!meter.Finished()) {
    const std::span<std::uint8_t> room(buffer.get(), meter.Room(kBufferBytes));
    std::size_t got = 0;
    if (auto error = input.ReadAt(meter.Done(), room, got)) return {CopyEnding::kReadFailed, error};
    if (got == 0) return {CopyEnding::kInputChanged, {}};
    if (auto error = output.WriteAt(offset + meter.Done(), room.first(got))) return {WriteEnding(error), error};
    meter.Moved(static_cast<std::int64_t>(got));
  }
  return {};
}

}  // namespace

CopyResult CopyExactly(const wav::File& input, wav::File& output, std::int64_t offset, std::int64_t length,
                       const CopyProgress& progress) {
  Meter meter(length, progress);
  // An output that writes in order takes the kernel's bytes where its last
  // write ended.
  SpliceThroughPipe(input.Descriptor(), output, offset, meter);
  CopyInKernel(input.Descriptor(), output.Descriptor(), offset, output.InOrder(), meter);
  if (const CopyResult result = CopyThroughBuffer(input, output, offset, meter);
      result.ending != CopyEnding::kComplete) {
    return result;
  }
  if (meter.Stopped()) return {CopyEnding::kStopped, {}};
  // A byte beyond the length means that the input grew, or that its reported
  // length was never its content.
  std::array<std::uint8_t, 1> beyond{};
  std::size_t got = 0;
  if (auto error = input.ReadAt(length, beyond, got)) return {CopyEnding::kReadFailed, error};
  if (got != 0) return {CopyEnding::kInputChanged, {}};
  return {};
}

CopyResult CopyStream(const wav::File& input, wav::File& output, std::int64_t offset, std::int64_t limit,
                      int stopDescriptor, const CopyProgress& progress) {
  const int fd = input.Descriptor();
  // Read without waiting, so that the wait is AwaitInput's, with the stop
  // descriptor beside the stream. The descriptor is the copy's own open of
  // the stream: no other reader shares the flag.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    return {CopyEnding::kReadFailed, {errno, std::system_category()}};
  }
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
  CopyResult result;
  ProgressSteps steps;
  // A FIFO reads as empty while it has no writer, also before its first
  // writer has come, as a pipe does once its writers have gone; only a read
  // of nothing right after a wait, which lasts until a writer has come, is
  // the end.
  bool waited = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), kBufferBytes);
    if (got == 0 && waited) return result;
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return {CopyEnding::kReadFailed, {errno, std::system_category()}, result.copied};
    }
    if (got <= 0) {
      if (const std::error_code error = input.AwaitInput(stopDescriptor)) {
        if (error == std::errc::operation_canceled) return {CopyEnding::kStopped, {}, result.copied};
        return {CopyEnding::kReadFailed, error, result.copied};
      }
      waited = true;
      continue;
    }
    waited = false;
    if (got > limit - result.copied) return {CopyEnding::kTooLong, {}, result.copied};
    if (auto error = output.WriteAt(offset + result.copied, {buffer.get(), static_cast<std::size_t>(got)})) {
      return {WriteEnding(error), error, result.copied};
    }
    result.copied += got;
    if (steps.Reached(result.copied) && !progress(result.copied)) return {CopyEnding::kStopped, {}, result.copied};
  }
}

CopyResult MoveForward(wav::File& file, std::int64_t from, std::int64_t length, std::int64_t by,
                       const CopyProgress& progress) {
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
  ProgressSteps steps(length);
  for (std::int64_t moved = 0; moved < length;) {
    const std::int64_t count = std::min(static_cast<std::int64_t>(kBufferBytes), length - moved);
    const std::int64_t at = from + length - moved - count;
    const std::span<std::uint8_t> block(buffer.get(), static_cast<std::size_t>(count));
    std::size_t got = 0;
    if (auto error = file.ReadAt(at, block, got)) return {CopyEnding::kReadFailed, error};
    if (got != block.size()) return {CopyEnding::kInputChanged, {}};
    if (auto error = file.WriteAt(at + by, block)) return {CopyEnding::kWriteFailed, error};
    moved += count;
    if (steps.Reached(moved) && !progress(moved)) return {CopyEnding::kStopped, {}};
  }
  return {};
}

}  // namespace commands
