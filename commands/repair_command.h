// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace commands {

/// The longest file whose RIFF chunk size, its length - 8, fits the 32-bit
/// field read as RIFF reads it, unsigned: 4 GiB + 7 bytes.
inline constexpr std::int64_t kMaxRepairLength = 0xFFFF'FFFFLL + 8;

/// Why a file's header was not repaired.
enum class RepairFailure {
  kNone,         ///< repaired, or found right already
  kCannotOpen,   ///< no file to open for writing at the path, or no permission
  kNotRegular,   ///< a directory, FIFO, device or socket
  kTooShort,     ///< fewer than 44 bytes
  kOtherLayout,  ///< the first 44 bytes are not the canonical layout
  kTooLong,      ///< longer than kMaxRepairLength
  kCannotRead,   ///< reading the header failed
  kCannotWrite,  ///< writing a size, syncing or closing failed
};

/// What a repair found and did, for a host to print.
struct RepairResult {
  RepairFailure failure = RepairFailure::kNone;
  /// When failure is not kNone: which refusal or failure, the path, and the
  /// facts or the system's reason, in one sentence for the user.
  std::string message;
  /// Both sizes that were not right are written and synced. A write that
  /// fails may leave the first of them written; a second repair ends it.
  bool repaired = false;
  std::int64_t length = 0;  ///< the file's length, once known
  /// The sizes as the file held them, once read, and as they are right for
  /// its length, once it is known to be one to repair; unsigned, as RIFF
  /// reads them.
  std::uint32_t oldChunkSize = 0;
  std::uint32_t newChunkSize = 0;
  std::uint32_t oldDataSize = 0;
  std::uint32_t newDataSize = 0;

  bool Ok() const { return failure == RepairFailure::kNone; }
};

/// Makes the sizes in the canonical 44-byte header of the file at `path`
/// right for its length: ChunkSize (offset 4) becomes length - 8 and
/// Subchunk2Size (offset 40) length - 44. Nothing else is written, and
/// nothing at all when both are right already, so that the file's bytes and
/// modification time stay as they were. Follows a symbolic link at the path
/// to the file it leads to. Everything goes through one descriptor, opened
/// once, for reading and writing; written sizes are synced to the device
/// before success is told. A file that is not a regular file, is shorter
/// than 44 bytes, is not laid out as the header says, or is longer than
/// kMaxRepairLength is refused and left untouched.
RepairResult RepairHeader(const std::string& path);

}  // namespace commands
