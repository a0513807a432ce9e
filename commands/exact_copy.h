// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

#include "files/file.h"

namespace commands {

/// How a copy of a known number of bytes ended.
enum class CopyEnding {
  kComplete,      ///< every byte arrived, and the input holds no more
  kInputChanged,  ///< the input ended early, or holds more than it should
  kReadFailed,
  kWriteFailed,
  kStopped,  ///< the one told of the progress asked to stop, or the stop descriptor did
  kTooLong,  ///< a stream held more bytes than the copy may take
};

struct CopyResult {
  CopyEnding ending = CopyEnding::kComplete;
  std::error_code error;    ///< why a read or a write failed
  std::int64_t copied = 0;  ///< for a stream, the bytes that reached the output
};

/// The copy tells how far it has got at least this often.
inline constexpr std::int64_t kProgressStep = std::int64_t{4} << 20;

/// Told the number of bytes copied so far; answers false to stop the copy.
using CopyProgress = std::function<bool(std::int64_t copied)>;

/// Copies the input's first `length` bytes into the output from `offset` on
/// (where its last write ended, for one that writes in order), and checks
/// that the input holds exactly that many. Calls `progress` each
/// time another kProgressStep bytes have arrived, but not at the end, which
/// is the caller's to report. Takes constant memory whatever the length. A
/// write that the output's StopWaitsWith stopped ends the copy as kStopped.
CopyResult CopyExactly(const wav::File& input, wav::File& output, std::int64_t offset, std::int64_t length,
                       const CopyProgress& progress);

/// Copies a stream (a pipe or a FIFO) from where it stands to its end into
/// the output from `offset` on, counting, as CopyExactly does a file; more
/// than `limit` bytes end the copy as kTooLong before the first byte beyond
/// it is written. While the stream has nothing to give, waits for it
/// together with `stopDescriptor` (-1 for none), and stops once that is
/// readable, so that a writer that writes nothing cannot hold the copy. A
/// FIFO whose first writer has not come yet is waited for so too, not taken
/// for an empty stream. A write that the output's StopWaitsWith stopped ends
/// the copy as kStopped.
CopyResult CopyStream(const wav::File& input, wav::File& output, std::int64_t offset, std::int64_t limit,
                      int stopDescriptor, const CopyProgress& progress);

/// Moves the `length` bytes from `from` on in a file open for reading and
/// writing `by` bytes further on, from the last block backwards, so that no
/// byte is written over before it has been read. Calls `progress` with the
/// bytes moved so far each time another kProgressStep have moved. Takes
/// constant memory whatever the length.
CopyResult MoveForward(wav::File& file, std::int64_t from, std::int64_t length, std::int64_t by,
                       const CopyProgress& progress);

}  // namespace commands
