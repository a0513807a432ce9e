// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "wav/file.h"
#include "wav/wav_header.h"

// The chunks of a RIFF WAVE file as they lie in it. After the 12 bytes of
// "RIFF", its size and "WAVE", the file is a row of chunks, each an id of 4
// bytes, a little-endian size of 4 bytes, that many bytes of data, and one pad
// byte after an odd size. A file with exactly the 44-byte header that this
// program writes is the row "fmt " (16 bytes), "data" (the sound).
namespace wav {

/// A chunk's id: its four bytes as the file holds them.
using ChunkId = std::array<std::uint8_t, 4>;

/// One chunk, as its header gives it.
struct Chunk {
  ChunkId id{};             ///< e.g. "fmt ", "data", "LIST", "fact"
  std::int64_t offset = 0;  ///< where its 8-byte header starts in the file; the data follows it
  std::uint32_t size = 0;   ///< the size its header gives: bytes of data, the pad byte not counted
  bool pastEnd = false;     ///< its data runs past the end of the file; always the last chunk listed

  friend bool operator==(const Chunk&, const Chunk&) = default;
};

/// Why the walk stopped.
enum class ChunkWalkEnd {
  kNotRiffWave,  ///< the file does not start "RIFF", 4 bytes, "WAVE": nothing was walked
  kEndOfFile,    ///< the last chunk ends where the file ends, or one pad byte short of it
  kPastEnd,      ///< the last chunk listed runs past the end of the file
  kCutHeader,    ///< fewer than 8 bytes follow the last chunk: no whole chunk header
  kChunkLimit,   ///< kMaxChunks chunks are listed and the file goes on after them
};

/// The most chunks that one walk lists.
inline constexpr std::size_t kMaxChunks = 1000;

/// The chunks of a file, and what the walk found about them.
struct ChunkWalk {
  std::vector<Chunk> chunks;
  ChunkWalkEnd end = ChunkWalkEnd::kNotRiffWave;
  /// The file is laid out as the 44-byte header says: it starts "RIFF", 4
  /// bytes, "WAVE", its first chunk is "fmt " of size 16 at offset 12 and its
  /// second is "data" at offset 36, so that its sound starts at byte 44.
  /// Nothing is said about the sizes in the RIFF and data headers (repairing
  /// them is a separate matter), nor about chunks after the data.
  bool canonical = false;
};

/// Walks the chunks of a file of `length` bytes from offset 12, reading only
/// the 12 bytes at the start and each chunk's 8-byte header. It goes on to
/// the end of the file, whatever the RIFF size says, and stops early at a
/// chunk that runs past the end or after kMaxChunks chunks. A file that is
/// not RIFF WAVE has no chunks. Fails only when a read fails.
std::error_code WalkChunks(const File& file, std::int64_t length, ChunkWalk& walk);

/// How the first 44 bytes of a file, read as a header, depart from the
/// layout of ChunkWalk::canonical: the first field that does, in words
/// ("\"data\" should be at 36, not \"LIST\""). Empty when they do not depart.
std::string CanonicalLayoutDeparture(const WavHeader& header);

/// The id as the header's ids are shown: each byte through the code page.
std::string ChunkIdText(const ChunkId& id);

}  // namespace wav
