// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "wav/wav_header.h"

// The chunks of a RIFF WAVE file as they lie in it. After the 12 bytes of
// "RIFF", its size and "WAVE", the file is a row of chunks, each an id of 4
// bytes, a little-endian size of 4 bytes, that many bytes of data, and one pad
// byte after an odd size. A file with exactly the 44-byte header that this
// program writes is the row "fmt " (16 bytes), "data" (the sound).
//
// RF64 and BW64 are the same row with "RF64" or "BW64" in place of "RIFF":
// their first chunk, "ds64", carries the form's and the data's sizes in 64
// bits, and the 32-bit fields that these replace hold 0xFFFFFFFF.
namespace wav {

/// A chunk's id: its four bytes as the file holds them.
using ChunkId = std::array<std::uint8_t, 4>;

inline constexpr ChunkId kFmtId{'f', 'm', 't', ' '};
inline constexpr ChunkId kDataId{'d', 'a', 't', 'a'};

/// The id whose four bytes start at `at`.
inline ChunkId ChunkIdAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

/// A byte that a writer would put in a chunk's id: printable ASCII, the
/// space included.
constexpr bool IsChunkIdByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
/// An id that a writer would give a chunk: four such bytes. Sound and zeros
/// rarely spell one.
constexpr bool IsPlausibleChunkId(const ChunkId& id) {
  return IsChunkIdByte(id[0]) && IsChunkIdByte(id[1]) && IsChunkIdByte(id[2]) && IsChunkIdByte(id[3]);
}

/// The 32-bit size that means "the size is in the ds64 chunk" in RF64 and BW64.
inline constexpr std::uint32_t kSizeInDs64 = 0xFFFF'FFFF;

/// One chunk, as its header gives it.
/// The bytes of a chunk's header: its id, then its size in 32 bits.
inline constexpr std::int64_t kChunkHeaderSize = 8;

/// What a chunk's header says.
struct ChunkHeader {
  ChunkId id{};
  std::uint64_t size = 0;  ///< the bytes of its data, the pad byte not counted
};
/// The chunk header at `at` in the bytes, which hold all of it there.
ChunkHeader ChunkHeaderAt(std::span<const std::uint8_t> bytes, std::size_t at = 0);

/// Where a chunk whose `size` bytes of data start at `dataOffset` ends:
/// after the pad byte that follows odd data, which its size does not count;
/// in a file of `length` bytes, only where the file holds that byte, as some
/// writers leave it out at the end.
constexpr std::int64_t ChunkEnd(std::int64_t dataOffset, std::uint64_t size,
                                std::int64_t length = std::numeric_limits<std::int64_t>::max()) {
  const std::int64_t end = dataOffset + static_cast<std::int64_t>(size);
  return (size & 1U) != 0 && end < length ? end + 1 : end;
}

struct Chunk {
  ChunkId id{};             ///< e.g. "fmt ", "data", "LIST", "fact"
  std::int64_t offset = 0;  ///< where its 8-byte header starts in the file; the data follows it
  /// The bytes of data, the pad byte not counted: what its header gives, or
  /// for the data of an RF64 or BW64 form whose header gives kSizeInDs64,
  /// the ds64 chunk's data size.
  std::uint64_t size = 0;
  bool pastEnd = false;  ///< its data runs past the end of the file; always the last chunk listed

  /// Where its data starts and ends, the pad byte not counted.
  std::int64_t DataOffset() const { return offset + kChunkHeaderSize; }
  std::int64_t DataEnd() const { return DataOffset() + static_cast<std::int64_t>(size); }

  friend bool operator==(const Chunk&, const Chunk&) = default;
};

/// What the first 12 bytes make of a file.
enum class Form {
  kNone,  ///< not a WAVE form: nothing is walked
  kRiff,  ///< "RIFF", size, "WAVE"
  kRf64,  ///< "RF64", 0xFFFFFFFF, "WAVE", sizes in ds64
  kBw64,  ///< "BW64", likewise
  kRifx,  ///< "RIFX", size, "WAVE": RIFF with big-endian numbers, which nothing here reads
};

/// The sizes that the "ds64" chunk of an RF64 or BW64 form carries.
struct Ds64 {
  std::int64_t offset = 0;  ///< where the ds64 chunk's header starts: 12
  std::uint64_t riffSize = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t sampleCount = 0;
};

/// Where the three sizes stand in a ds64 chunk's data.
inline constexpr std::int64_t kDs64RiffSizeAt = 0;
inline constexpr std::int64_t kDs64DataSizeAt = 8;
inline constexpr std::int64_t kDs64SampleCountAt = 16;
/// The smallest ds64 chunk: the three sizes and the length of a table.
inline constexpr std::uint32_t kDs64MinSize = 28;

/// Format codes that say how the sound is stored.
inline constexpr std::uint16_t kFormatPcm = 1;
inline constexpr std::uint16_t kFormatFloat = 3;
inline constexpr std::uint16_t kFormatALaw = 6;
inline constexpr std::uint16_t kFormatMuLaw = 7;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;

/// The fields of a "fmt " chunk as the format stores them, unsigned.
struct WaveFormat {
  std::uint16_t audioFormat = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t byteRate = 0;
  std::uint16_t blockAlign = 0;  ///< bytes of one frame, or of one block of a compressed format
  std::uint16_t bitsPerSample = 0;
  /// The fields of WAVE_FORMAT_EXTENSIBLE (0xFFFE), when the chunk holds them.
  struct Extensible {
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;
    std::uint32_t subFormat = 0;  ///< the GUID's first 4 bytes: 1 for PCM, 3 for float
    friend bool operator==(const Extensible&, const Extensible&) = default;
  };
  std::optional<Extensible> extensible;

  /// The format code of the samples, through the extensible wrapper.
  std::uint32_t SampleFormat() const { return extensible ? extensible->subFormat : audioFormat; }
  /// Samples stored one by one, in frames of blockAlign bytes, so that the
  /// count of frames is the data's size over blockAlign: PCM, float, and the
  /// A-law and mu-law of telephony, a byte a sample. A compressed format
  /// stores blocks instead.
  bool StoredInFrames() const {
    const std::uint32_t code = SampleFormat();
    return code == kFormatPcm || code == kFormatFloat || code == kFormatALaw || code == kFormatMuLaw;
  }

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

/// The smallest "fmt " chunk: the fields up to bitsPerSample.
inline constexpr std::uint32_t kFmtMinSize = 16;

/// What in a format no player can read, in words: its 0 channels, sample
/// rate of 0 or block align of 0, as a "fmt " chunk whose bytes were zeroed
/// holds them ("0 channels, a sample rate of 0 and a block align of 0").
/// Empty for a format without them.
std::string FormatDamageText(const WaveFormat& format);

/// Why the walk stopped.
enum class ChunkWalkEnd {
  kNotRiffWave,  ///< the file is no WAVE form that is read here: nothing was walked
  kEndOfFile,    ///< the last chunk ends where the file ends, or one pad byte short of it
  kFormEnd,      ///< the form ends, as its size says, where a chunk ends, and bytes follow it
  kPastEnd,      ///< the last chunk listed runs past the end of the file
  kCutHeader,    ///< fewer than 8 bytes follow the last chunk: no whole chunk header
  kChunkLimit,   ///< kMaxChunks chunks are listed and the file goes on after them
  kData,         ///< asked to stop at the data chunk, the walk did
};

/// The most chunks that one walk lists.
inline constexpr std::size_t kMaxChunks = 1000;

/// How far a walk goes.
enum class WalkUntil {
  /// To the end of the form, where its size says and a chunk ends there, or
  /// else to the end of the file: what a reader of the file takes as its own.
  kFormEnd,
  /// To the first "data" chunk, whatever the form's size says: the chunks
  /// that a repair of the sizes relies on.
  kDataChunk,
};

/// The chunks of a file, and what the walk found about them.
struct ChunkWalk {
  Form form = Form::kNone;
  /// The form's size: the 32-bit field at offset 4, or in RF64 and BW64
  /// whose field holds kSizeInDs64, the ds64 chunk's.
  std::uint64_t formSize = 0;
  /// For RF64 and BW64 whose first chunk is a whole "ds64".
  std::optional<Ds64> ds64;
  std::vector<Chunk> chunks;
  ChunkWalkEnd end = ChunkWalkEnd::kNotRiffWave;
  /// The first "fmt " chunk's fields, wherever it stands among the chunks
  /// listed, when it holds at least kFmtMinSize bytes.
  std::optional<WaveFormat> format;
  /// The index in `chunks` of the first "fmt " and "data" chunks.
  std::optional<std::size_t> fmtIndex;
  std::optional<std::size_t> dataIndex;
  /// The bytes after the form's end when the walk stopped there (kFormEnd).
  std::int64_t trailingBytes = 0;
  /// The length of the file walked: a stream's, once read to its end.
  std::int64_t length = 0;
  /// The file is laid out as the 44-byte header says: it starts "RIFF", 4
  /// bytes, "WAVE", its first chunk is "fmt " of size 16 at offset 12 and its
  /// second is "data" at offset 36, so that its sound starts at byte 44.
  /// Nothing is said about the sizes in the RIFF and data headers (repairing
  /// them is a separate matter), nor about chunks after the data.
  bool canonical = false;

  /// The first data chunk, when the walk listed one.
  const Chunk* Data() const { return dataIndex ? &chunks[*dataIndex] : nullptr; }
  /// The bytes of the first data chunk that the file holds: its size, or
  /// what follows its header where the size runs past the end of the file,
  /// as a writer to a pipe or one that was cut off leaves it. 0 without one.
  std::uint64_t DataPresent() const;
  /// Where the form ends as its size says; past the end of the file when
  /// the size is larger.
  std::int64_t FormEnd() const;
};

/// Where a walk reads its bytes.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  /// Reads up to bytes.size() bytes at the offset; fewer only at the end.
  virtual std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) = 0;
};

/// Reads more of a chunk than its header, as the walk lists it: the walk
/// hands it each chunk in turn, before it goes on to the next header. It
/// reads only within that chunk's data and only forward, so that a stream
/// serves it as it goes by.
class ChunkVisitor {
 public:
  virtual ~ChunkVisitor() = default;
  virtual std::error_code Visit(ByteReader& reader, const Chunk& chunk) = 0;
};

/// A stream (a pipe, a FIFO) that a walk reads once, forward only, and then
/// reads on to its end.
class StreamByteReader : public ByteReader {
 public:
  /// Reads on to the end, and tells how many bytes the stream held.
  virtual std::error_code Drain(std::int64_t& length) = 0;
};

/// Walks the chunks of a file of `length` bytes from offset 12, reading only
/// the 12 bytes at the start, each chunk's 8-byte header, the first "fmt "
/// chunk's fields and the ds64 sizes. It stops at a chunk that runs past the
/// end, after kMaxChunks chunks, and where `until` says. A file that is not
/// a RIFF, RF64 or BW64 WAVE form has no chunks. A visitor, when given,
/// sees every chunk listed. Fails only when a read fails.
std::error_code WalkChunks(ByteReader& reader, std::int64_t length, ChunkWalk& walk,
                           WalkUntil until = WalkUntil::kFormEnd, ChunkVisitor* visitor = nullptr);

/// The same walk over a stream, whose length is known only at its end:
/// walks what goes by, reads on to the end, and tells the length.
std::error_code WalkStream(StreamByteReader& stream, ChunkWalk& walk, std::int64_t& length,
                           ChunkVisitor* visitor = nullptr);

/// How the first 44 bytes of a file, read as a header, depart from the
/// layout of ChunkWalk::canonical: the first field that does, in words
/// ("\"data\" should be at 36, not \"LIST\""). Empty when they do not depart.
std::string CanonicalLayoutDeparture(const WavHeader& header);

/// The id as the header's ids are shown: each byte through the code page.
std::string ChunkIdText(const ChunkId& id);

/// The form's id as the file spells it: "RIFF", "RF64", "BW64" or "RIFX".
std::string FormText(Form form);

/// The format code in words: "PCM", "IEEE float", "A-law", ...; for
/// another code its hexadecimal number ("format 0x0055").
std::string FormatCodeText(std::uint32_t code);

}  // namespace wav
