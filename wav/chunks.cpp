// SPDX-License-Identifier: MIT
#include "wav/chunks.h"

#include <algorithm>
#include <limits>
#include <span>

#include "wav/code_page.h"
#include "wav/header_fields.h"
#include "wav/little_endian.h"

namespace wav {
namespace {

constexpr std::int64_t kFormHeaderSize = 12;
constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int64_t kCanonicalFmtSize = 16;
constexpr std::int64_t kCanonicalFmtOffset = 12;
constexpr std::int64_t kCanonicalDataOffset = 36;
// The bytes of an extensible "fmt " chunk, up to the GUID's first 4 bytes.
constexpr std::size_t kExtensibleFmtSize = 28;
constexpr std::uint32_t kExtensibleFmtMinSize = 40;

constexpr ChunkId kRiff{'R', 'I', 'F', 'F'};
constexpr ChunkId kRf64{'R', 'F', '6', '4'};
constexpr ChunkId kBw64{'B', 'W', '6', '4'};
constexpr ChunkId kRifx{'R', 'I', 'F', 'X'};
constexpr ChunkId kWave{'W', 'A', 'V', 'E'};
constexpr ChunkId kDs64{'d', 's', '6', '4'};

ChunkId IdAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

FixedText4 CharsOf(const ChunkId& id) {
  FixedText4 chars;
  for (std::size_t i = 0; i < id.size(); ++i) chars[i] = ByteToChar(id[i]);
  return chars;
}

Form FormOf(const ChunkId& id) {
  if (id == kRiff) return Form::kRiff;
  if (id == kRf64) return Form::kRf64;
  if (id == kBw64) return Form::kBw64;
  if (id == kRifx) return Form::kRifx;
  return Form::kNone;
}

bool IsCanonical(const std::vector<Chunk>& chunks) {
  return chunks.size() >= 2 && chunks[0].id == kFmtId && chunks[0].offset == kCanonicalFmtOffset &&
         chunks[0].size == kCanonicalFmtSize && chunks[1].id == kDataId && chunks[1].offset == kCanonicalDataOffset;
}

// The ds64 chunk at offset 12, when it is whole.
std::error_code ReadDs64(const File& file, std::int64_t length, std::optional<Ds64>& ds64) {
  std::array<std::uint8_t, kChunkHeaderSize + kDs64SampleCountAt + 8> bytes{};
  std::size_t got = 0;
  if (auto error = file.ReadAt(kFormHeaderSize, bytes, got)) return error;
  if (got < bytes.size() || IdAt(bytes, 0) != kDs64) return {};
  const auto size = LittleEndianAt(bytes, 4, 4);
  if (size < kDs64MinSize || kFormHeaderSize + kChunkHeaderSize + static_cast<std::int64_t>(size) > length) return {};
  const std::span<const std::uint8_t> data = std::span(bytes).subspan(kChunkHeaderSize);
  ds64 = Ds64{kFormHeaderSize, LittleEndianAt(data, kDs64RiffSizeAt, 8), LittleEndianAt(data, kDs64DataSizeAt, 8),
              LittleEndianAt(data, kDs64SampleCountAt, 8)};
  return {};
}

// The fields of a "fmt " chunk, read from as much of its data as the file holds.
std::error_code ReadFormat(const File& file, const Chunk& chunk, std::optional<WaveFormat>& format) {
  std::array<std::uint8_t, kExtensibleFmtSize> bytes{};
  const std::size_t wanted = chunk.size < kExtensibleFmtMinSize ? std::size_t{kFmtMinSize} : bytes.size();
  std::size_t got = 0;
  if (auto error = file.ReadAt(chunk.DataOffset(), std::span(bytes).first(wanted), got)) return error;
  if (chunk.size < kFmtMinSize || got < kFmtMinSize) return {};
  WaveFormat read;
  read.audioFormat = static_cast<std::uint16_t>(LittleEndianAt(bytes, 0, 2));
  read.channels = static_cast<std::uint16_t>(LittleEndianAt(bytes, 2, 2));
  read.sampleRate = static_cast<std::uint32_t>(LittleEndianAt(bytes, 4, 4));
  read.byteRate = static_cast<std::uint32_t>(LittleEndianAt(bytes, 8, 4));
  read.blockAlign = static_cast<std::uint16_t>(LittleEndianAt(bytes, 12, 2));
  read.bitsPerSample = static_cast<std::uint16_t>(LittleEndianAt(bytes, 14, 2));
  if (read.audioFormat == kFormatExtensible && chunk.size >= kExtensibleFmtMinSize && got == bytes.size()) {
    read.extensible = WaveFormat::Extensible{static_cast<std::uint16_t>(LittleEndianAt(bytes, 18, 2)),
                                             static_cast<std::uint32_t>(LittleEndianAt(bytes, 20, 4)),
                                             static_cast<std::uint32_t>(LittleEndianAt(bytes, 24, 4))};
  }
  format = read;
  return {};
}

}  // namespace

std::int64_t ChunkWalk::FormEnd() const {
  constexpr auto kLongest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - 8);
  return 8 + static_cast<std::int64_t>(std::min(formSize, kLongest));
}

std::error_code WalkChunks(const File& file, std::int64_t length, ChunkWalk& walk, WalkUntil until) {
  walk = ChunkWalk{};
  std::array<std::uint8_t, kFormHeaderSize> head{};
  std::size_t got = 0;
  if (auto error = file.ReadAt(0, head, got)) return error;
  if (got < head.size() || IdAt(head, 8) != kWave) return {};
  walk.form = FormOf(IdAt(head, 0));
  walk.formSize = LittleEndianAt(head, 4, 4);
  if (walk.form == Form::kNone || walk.form == Form::kRifx) return {};
  const bool sizesInDs64 = walk.form == Form::kRf64 || walk.form == Form::kBw64;
  if (sizesInDs64) {
    if (auto error = ReadDs64(file, length, walk.ds64)) return error;
    if (walk.ds64 && walk.formSize == kSizeInDs64) walk.formSize = walk.ds64->riffSize;
  }

  const std::int64_t formEnd = walk.FormEnd();
  std::int64_t offset = kFormHeaderSize;
  walk.end = ChunkWalkEnd::kEndOfFile;
  while (offset < length) {
    // The form ends where a chunk ends: what follows is not the form's.
    if (until == WalkUntil::kFormEnd && offset > kFormHeaderSize && offset == formEnd) {
      walk.end = ChunkWalkEnd::kFormEnd;
      walk.trailingBytes = length - offset;
      break;
    }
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
    Chunk chunk{IdAt(header, 0), offset, LittleEndianAt(header, 4, 4)};
    if (sizesInDs64 && chunk.id == kDataId && chunk.size == kSizeInDs64 && walk.ds64) {
      chunk.size = walk.ds64->dataSize;
    }
    // Compared so, a 64-bit size cannot overflow.
    chunk.pastEnd = chunk.size > static_cast<std::uint64_t>(length - chunk.DataOffset());
    const std::size_t index = walk.chunks.size();
    walk.chunks.push_back(chunk);
    if (chunk.id == kFmtId && !walk.fmtIndex) {
      walk.fmtIndex = index;
      if (auto error = ReadFormat(file, chunk, walk.format)) return error;
    }
    if (chunk.id == kDataId && !walk.dataIndex) {
      walk.dataIndex = index;
      if (until == WalkUntil::kDataChunk) {
        walk.end = ChunkWalkEnd::kData;
        break;
      }
    }
    if (chunk.pastEnd) {
      walk.end = ChunkWalkEnd::kPastEnd;
      break;
    }
    // The pad byte after odd data; a file that ends without it has lost
    // nothing, and the walk ends there all the same.
    offset = chunk.DataEnd() + static_cast<std::int64_t>(chunk.size & 1U);
  }
  walk.canonical = walk.form == Form::kRiff && IsCanonical(walk.chunks);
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
                                       idDeparture(header.Subchunk1ID, kFmtId, kCanonicalFmtOffset)}) {
    if (!departure.empty()) return departure;
  }
  if (header.Subchunk1Size != kCanonicalFmtSize) {
    return "the \"fmt \" chunk should be 16 bytes long, not " +
           DecimalText(static_cast<std::uint32_t>(header.Subchunk1Size));
  }
  return idDeparture(header.Subchunk2ID, kDataId, kCanonicalDataOffset);
}

std::string ChunkIdText(const ChunkId& id) { return IdText(CharsOf(id)); }

std::string FormText(Form form) {
  switch (form) {
    case Form::kRiff:
      return "RIFF";
    case Form::kRf64:
      return "RF64";
    case Form::kBw64:
      return "BW64";
    case Form::kRifx:
      return "RIFX";
    case Form::kNone:
      break;
  }
  return "";
}

std::string FormatCodeText(std::uint32_t code) {
  switch (code) {
    case kFormatPcm:
      return "PCM";
    case 2:
      return "MS ADPCM";
    case kFormatFloat:
      return "IEEE float";
    case kFormatALaw:
      return "A-law";
    case kFormatMuLaw:
      return "mu-law";
    case 0x11:
      return "IMA ADPCM";
    case 0x55:
      return "MPEG layer 3";
    case kFormatExtensible:
      return "extensible";
    default:
      break;
  }
  constexpr const char* kDigits = "0123456789ABCDEF";
  std::string hex = "format 0x";
  const int width = code > 0xFFFF ? 8 : 4;
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) hex += kDigits[(code >> shift) & 0xFU];
  return hex;
}

}  // namespace wav
