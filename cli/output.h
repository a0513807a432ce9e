// SPDX-License-Identifier: MIT
#pragma once

// Standard output and standard error as the command line writes them: in
// blocks, flushed where a person watches, and never in the way of a signal
// that must end the run. Plain text into a buffer of the program's own: the
// standard streams, and the locale that each of them builds at its first
// use, would cost a short run a fifth of its time.

#include <cstddef>
#include <memory>
#include <string_view>
#include <system_error>

namespace cli {

/// Where a run's text goes.
class Output {
 public:
  /// Takes `text`, to be sent out by the next flush at the latest.
  virtual void Write(std::string_view text) = 0;
  /// Sends out everything taken so far.
  virtual void Flush() = 0;

  Output& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }
  Output& operator<<(char character) {
    Write(std::string_view(&character, 1));
    return *this;
  }

 protected:
  Output() = default;
  Output(const Output&) = default;
  Output& operator=(const Output&) = default;
  ~Output() = default;
};

/// A buffer in front of a descriptor. It writes when it is full and when it
/// is flushed. A write that could wait (into a pipe, a FIFO, a socket or a
/// terminal that nobody reads) waits for room together with the stop
/// descriptor, and once that is readable waits no more: what the descriptor
/// takes at once is still written, and the rest is dropped, so that a signal
/// that the program holds ends the run at once, and its last lines still
/// reach a reader that reads. The first failed write is kept, and every
/// write after it, or after a drop, is dropped.
class FileOutput final : public Output {
 public:
  /// `stopDescriptor` is readable once the run must stop, or -1 for none.
  FileOutput(int descriptor, int stopDescriptor, std::size_t capacity = std::size_t{64} << 10);
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  ~FileOutput() = default;

  void Write(std::string_view text) override;
  void Flush() override { Drain(); }

  /// Why a write failed, or nothing.
  std::error_code Error() const { return error_; }
  /// Whether output was dropped because the stop descriptor became readable
  /// while the descriptor took no more.
  bool Stopped() const { return stopped_; }

 private:
  bool WaitForRoom();
  bool Drain();

  int descriptor_;
  int stopDescriptor_;
  bool mayWait_ = false;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t held_ = 0;
  std::error_code error_;
  bool stopped_ = false;
};

/// The end of everything a program writes to standard output: flushes it,
/// and when any of it could not be written (a full disk, a closed
/// descriptor) says so on `err` with the system's reason and answers
/// kExitFailure. Otherwise, and when the output stopped for a signal, answers
/// `status`.
int FinishOutput(FileOutput& out, Output& err, int status);

}  // namespace cli
