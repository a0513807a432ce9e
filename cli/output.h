// SPDX-License-Identifier: MIT
#pragma once

// Standard output and standard error as the command line writes them: in
// blocks, flushed where a person watches, and never in the way of a signal
// that must end the run.

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <system_error>

namespace cli {

/// A buffer in front of a descriptor. It writes when it is full and when it
/// is flushed. A write that could wait (into a pipe, a FIFO, a socket or a
/// terminal that nobody reads) waits for room together with the stop
/// descriptor, and once that is readable waits no more: what the descriptor
/// takes at once is still written, and the rest is dropped, so that a signal
/// that the program holds ends the run at once, and its last lines still
/// reach a reader that reads. The first failed write is kept, and every
/// write after it, or after a drop, is dropped.
class FileOutput final : public std::streambuf {
 public:
  /// `stopDescriptor` is readable once the run must stop, or -1 for none.
  FileOutput(int descriptor, int stopDescriptor, std::size_t capacity = std::size_t{64} << 10);
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  ~FileOutput() override = default;

  /// Why a write failed, or nothing.
  std::error_code Error() const { return error_; }
  /// Whether output was dropped because the stop descriptor became readable
  /// while the descriptor took no more.
  bool Stopped() const { return stopped_; }

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool WaitForRoom();
  bool Drain();

  int descriptor_;
  int stopDescriptor_;
  bool mayWait_ = false;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::error_code error_;
  bool stopped_ = false;
};

/// The end of everything a program writes to standard output: flushes it,
/// and when any of it could not be written (a full disk, a closed
/// descriptor) says so on `err` with the system's reason and answers
/// kExitFailure. Otherwise, and when the output stopped for a signal, answers
/// `status`.
int FinishOutput(std::ostream& out, const FileOutput& buffer, std::ostream& err, int status);

}  // namespace cli
