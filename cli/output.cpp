// SPDX-License-Identifier: MIT
#include "cli/output.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/exit_status.h"
#include "cli/failure_line.h"

namespace cli {

FileOutput::FileOutput(int descriptor, int stopDescriptor, std::size_t capacity)
    : descriptor_(descriptor),
      stopDescriptor_(stopDescriptor),
      capacity_(std::max<std::size_t>(capacity, 1)),
      // Left unfilled: a short run touches only the pages it writes.
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {
  // A file or a disk takes every write in its time; anything else may wait
  // for a reader for ever.
  struct stat status {};
  mayWait_ = ::fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

void FileOutput::Write(std::string_view text) {
  while (!text.empty()) {
    if (held_ == capacity_ && !Drain()) return;
    const std::size_t taken = std::min(text.size(), capacity_ - held_);
    std::memcpy(buffer_.get() + held_, text.data(), taken);
    held_ += taken;
    text.remove_prefix(taken);
  }
}

bool FileOutput::WaitForRoom() {
  std::array<pollfd, 2> watched = {{{descriptor_, POLLOUT, 0}, {stopDescriptor_, POLLIN, 0}}};
  const nfds_t count = stopDescriptor_ >= 0 ? 2 : 1;
  while (::poll(watched.data(), count, -1) < 0) {
    if (errno != EINTR) {
      error_ = {errno, std::generic_category()};
      return false;
    }
  }
  // Room, or a failure that the write will tell, comes first: once the run
  // must stop, a line still goes out where it can at once, as the line that
  // says how the run ended must reach a reader that reads.
  if ((watched[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
  if ((watched[1].revents & POLLIN) != 0) {
    stopped_ = true;
    return false;
  }
  return true;
}

bool FileOutput::Drain() {
  std::string_view pending(buffer_.get(), held_);
  held_ = 0;
  if (error_ || stopped_) return false;
  const bool watch = mayWait_ && stopDescriptor_ >= 0;
  while (!pending.empty()) {
    std::size_t chunk = pending.size();
    if (watch) {
      if (!WaitForRoom()) return false;
      // Room for one page means room for PIPE_BUF bytes, which a pipe takes
      // whole: this write cannot wait.
      chunk = std::min<std::size_t>(chunk, PIPE_BUF);
    }
    const ssize_t written = ::write(descriptor_, pending.data(), chunk);
    if (written >= 0) {
      pending.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN) {
      // A descriptor that someone made non-blocking: wait as for a pipe.
      if (!WaitForRoom()) return false;
    } else if (errno != EINTR) {
      error_ = {errno, std::generic_category()};
      return false;
    }
  }
  return true;
}

int FinishOutput(FileOutput& out, Output& err, int status) {
  out.Flush();
  if (out.Stopped() || !out.Error()) return status;
  err << FailureLine(kProgramName, "write standard output", "", out.Error().message()) << '\n';
  err.Flush();
  return kExitFailure;
}

}  // namespace cli
