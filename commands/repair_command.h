// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/host.h"
#include "wav/chunks.h"
#include "wav/pcm_format.h"

namespace commands {

/// How a repair goes about its work.
struct RepairOptions {
  /// Decide and tell, but write nothing.
  bool dryRun = false;
  /// Bytes after the end that the RIFF size gives, where no chunk follows
  /// the data, are sound that was appended after the sizes were written,
  /// not a tool's padding: the data runs on over them.
  bool toEnd = false;
  /// The format that a lost header is rebuilt with: the whole "fmt " chunk
  /// of the intact recording at this path, a sibling of the same format
  /// (none where empty)...
  std::string like{};
  /// ...or a PCM format as --create takes it, a "fmt " chunk of 16 bytes.
  /// Without either, a header whose format is lost is refused.
  std::optional<wav::PcmFormat> format{};
};

/// A header field that a rebuild writes: always over bytes that are all
/// zeros, where the rest of the header shows that field to stand.
struct HeaderWrite {
  /// In the order they are written: the form's ids last, so that a rebuild
  /// cut short leaves no form whose format or data id is still lost.
  enum class Field {
    kFmtId,    ///< "fmt " at 12, in a 44-byte header of zeros
    kFmtSize,  ///< its size, 16
    kFmtData,  ///< the fields of the "fmt " chunk
    kDataId,   ///< "data"
    kWaveId,   ///< "WAVE" at 8
    kFormId,   ///< "RIFF", or "RF64" before a "ds64" chunk, at 0
  };
  Field field = Field::kFmtData;
  std::int64_t offset = 0;  ///< where the field starts in the file
  std::vector<std::uint8_t> oldBytes;
  std::vector<std::uint8_t> newBytes;

  friend bool operator==(const HeaderWrite&, const HeaderWrite&) = default;
};

/// The field's name in words: "fmt id", "fmt size", "fmt data", "data id",
/// "WAVE id", "form id".
std::string HeaderFieldText(HeaderWrite::Field field);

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
  /// The header fields that a rebuild writes, before the sizes. Empty when
  /// the header was whole.
  std::vector<HeaderWrite> rebuilt;
  /// Every size field that was not right, in the order it is written: the
  /// data's before the form's, so that a write cut short never leaves a
  /// form that claims data it lacks. Empty when the file was right.
  std::vector<SizeWrite> writes;
  /// The writes, rebuilt fields and sizes, are on the device. False when
  /// there were none, in a dry run, and when the repair failed.
  bool repaired = false;
  /// The data chunk's header offset and the sizes that are right, once known.
  std::int64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t riffSize = 0;
};

/// Makes the sizes of the WAVE file at `path` (RIFF, RF64 or BW64) agree with
/// its chunks, and writes nothing else, once the header fields that were
/// lost are rebuilt where the rest of the file proves them, always over
/// bytes that are all zeros:
/// - where the first 44 bytes are all zeros, the 44-byte header, in the
///   format of options.like or options.format, which must be 16 bytes;
/// - "RIFF" and "WAVE" ids of zeros, where the chunks from offset 12 lead to
///   "fmt " and "data" ("RF64" where "ds64" comes first);
/// - a "fmt " chunk's fields of zeros under an intact id and size, in the
///   format given, which must be as long;
/// - a "data" id of zeros after "fmt ", where its size ends as a data size
///   that is kept (below) ends.
/// A format of 0 channels, a sample rate of 0 or a block align of 0 that is
/// not rebuilt is refused, and a format given must agree with the one that
/// the file holds. Then the sizes:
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
