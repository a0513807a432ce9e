// SPDX-License-Identifier: MIT
#include "wav/chunks.h"

#include <span>

#include "wav/code_page.h"
#include "wav/header_fields.h"

namespace wav {
namespace {

constexpr std::int64_t kRiffHeaderSize = 12;
constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int64_t kCanonicalFmtSize = 16;
constexpr std::int64_t kCanonicalFmtOffset = 12;
constexpr std::int64_t kCanonicalDataOffset = 36;

constexpr ChunkId kRiff{'R', 'I', 'F', 'F'};
constexpr ChunkId kWave{'W', 'A', 'V', 'E'};
constexpr ChunkId kFmt{'f', 'm', 't', ' '};
constexpr ChunkId kData{'d', 'a', 't', 'a'};

ChunkId IdAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

std::uint32_t LittleEndian32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

FixedText4 CharsOf(const ChunkId& id) {
  FixedText4 chars;
  for (std::size_t i = 0; i < id.size(); ++i) chars[i] = ByteToChar(id[i]);
  return chars;
}

bool IsCanonical(const std::vector<Chunk>& chunks) {
  return chunks.size() >= 2 && chunks[0].id == kFmt && chunks[0].offset == kCanonicalFmtOffset &&
         chunks[0].size == kCanonicalFmtSize && chunks[1].id == kData && chunks[1].offset == kCanonicalDataOffset;
}

}  // namespace

std::error_code WalkChunks(const File& file, std::int64_t length, ChunkWalk& walk) {
  walk = ChunkWalk{};
  std::array<std::uint8_t, kRiffHeaderSize> riff{};
  std::size_t got = 0;
  if (auto error = file.ReadAt(0, riff, got)) return error;
  if (got < riff.size() || IdAt(riff, 0) != kRiff || IdAt(riff, 8) != kWave) return {};

  std::int64_t offset = kRiffHeaderSize;
  walk.end = ChunkWalkEnd::kEndOfFile;
  while (offset < length) {
    if (walk.chunks.size() == kMaxChunks) {
      walk.end = ChunkWalkEnd::kChunkLimit;
      break;
    }
    std::array<std::uint8_t, kChunkHeaderSize> header{};
    if (auto error = file.ReadAt(offset, header, got)) return error;
    // A file that ends, or has become shorter, inside the header.
    if (got < header.size()) {
      walk.end = ChunkWalkEnd::kCutHeader;
      break;
    }
    Chunk chunk{IdAt(header, 0), offset, LittleEndian32At(header, 4)};
    const std::int64_t dataEnd = offset + kChunkHeaderSize + chunk.size;
    chunk.pastEnd = dataEnd > length;
    walk.chunks.push_back(chunk);
    if (chunk.pastEnd) {
      walk.end = ChunkWalkEnd::kPastEnd;
      break;
    }
    // The pad byte after odd data; a file that ends without it has lost
    // nothing, and the walk ends there all the same.
    offset = dataEnd + (chunk.size & 1U);
  }
  walk.canonical = IsCanonical(walk.chunks);
  return {};
}

std::string CanonicalLayoutDeparture(const WavHeader& header) {
  // The fields in the order of the file; the size of "fmt " comes before
  // the id at 36, as it tells why something else stands there.
  const auto idDeparture = [](const FixedText4& found, const ChunkId& id, std::int64_t offset) -> std::string {
    if (found == CharsOf(id)) return {};
    return '"' + ChunkIdText(id) + "\" should be at " + DecimalText(offset) + ", not \"" + IdText(found) + '"';
  };
  for (const std::string& departure : {idDeparture(header.ChunkID, kRiff, 0), idDeparture(header.Format, kWave, 8),
                                       idDeparture(header.Subchunk1ID, kFmt, kCanonicalFmtOffset)}) {
    if (!departure.empty()) return departure;
  }
  if (header.Subchunk1Size != kCanonicalFmtSize) {
    return "the \"fmt \" chunk should be 16 bytes long, not " +
           DecimalText(static_cast<std::uint32_t>(header.Subchunk1Size));
  }
  return idDeparture(header.Subchunk2ID, kData, kCanonicalDataOffset);
}

std::string ChunkIdText(const ChunkId& id) { return IdText(CharsOf(id)); }

}  // namespace wav
