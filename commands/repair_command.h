// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/host.h"
#include "wav/chunks.h"

namespace commands {

/// How a repair goes about its work.
struct RepairOptions {
  /// Decide and tell, but write nothing.
  bool dryRun = false;
  /// Bytes after the end that the RIFF size gives, where no chunk follows
  /// the data, are sound that was appended after the sizes were written,
  /// not a tool's padding: the data runs on over them.
  bool toEnd = false;
};

/// A size field that the repair writes, or would write.
struct SizeWrite {
  enum class Field {
    kDataSize,      ///< the data chunk's 32-bit size
    kRiffSize,      ///< the form's 32-bit size, at offset 4
    kDs64DataSize,  ///< the data's 64-bit size in ds64
    kDs64RiffSize,  ///< the form's 64-bit size in ds64
  };
  Field field = Field::kDataSize;
  std::int64_t offset = 0;  ///< where the field starts in the file
  std::size_t width = 4;    ///< its bytes: 4, or 8 in ds64
  std::uint64_t oldValue = 0;
  std::uint64_t newValue = 0;

  friend bool operator==(const SizeWrite&, const SizeWrite&) = default;
};

/// The field's name in words: "data size", "RIFF size", "ds64 data size",
/// "ds64 RIFF size".
std::string SizeFieldText(SizeWrite::Field field);

/// What a repair found and did.
struct RepairReport {
  /// Every size field that was not right, in the order it is written: the
  /// data's before the form's, so that a write cut short never leaves a
  /// form that claims data it lacks. Empty when the file was right.
  std::vector<SizeWrite> writes;
  /// The writes are on the device. False when there were none, in a dry
  /// run, and when the repair failed.
  bool repaired = false;
  /// The data chunk's header offset and the sizes that are right, once known.
  std::int64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t riffSize = 0;
};

/// Makes the sizes of the WAVE file at `path` (RIFF, RF64 or BW64) agree with
/// its chunks, and writes nothing else:
/// - a data size is kept where the data's end falls on the end of the file,
///   on the start of a whole chunk, or on the end that the RIFF size gives;
///   else the data runs up to the whole chunks that end the file, or to its
///   end, in whole frames;
/// - the RIFF size then covers the whole chunks that follow the data, unless
///   it already ends at a chunk boundary.
/// Everything is decided through a descriptor opened for reading only; a
/// file whose sizes are right is never opened for writing. The fields that
/// change are written through a second descriptor, checked to be the same
/// file as the first, and synced to the device before the report says so.
/// A link at the path is followed. Why a file is refused, or a step failed,
/// goes to the host as a message; a file that cannot be opened is told as
/// the display tells it, and one that is not a regular file is refused
/// without being opened (wav::File::OpenIfRegular).
void RunRepairCommand(const std::string& path, const RepairOptions& options, RepairReport& report, Host& host);

}  // namespace commands
