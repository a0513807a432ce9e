// SPDX-License-Identifier: MIT
#include "wav/chunks.h"

#include <algorithm>
#include <limits>
#include <span>

#include "text/code_page.h"
#include "text/numbers.h"
#include "wav/header_fields.h"
#include "wav/little_endian.h"

namespace wav {
namespace {

constexpr std::int64_t kFormHeaderSize = 12;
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

// The ds64 chunk at offset 12, when its sizes are there.
std::error_code ReadDs64(ByteReader& reader, std::optional<Ds64>& ds64) {
  std::array<std::uint8_t, kChunkHeaderSize + kDs64SampleCountAt + 8> bytes{};
  std::size_t got = 0;
  if (auto error = reader.ReadAt(kFormHeaderSize, bytes, got)) return error;
  if (got < bytes.size() || ChunkIdAt(bytes, 0) != kDs64 || LittleEndianAt(bytes, 4, 4) < kDs64MinSize) return {};
  const std::span<const std::uint8_t> data = std::span(bytes).subspan(kChunkHeaderSize);
  ds64 = Ds64{kFormHeaderSize, LittleEndianAt(data, kDs64RiffSizeAt, 8), LittleEndianAt(data, kDs64DataSizeAt, 8),
              LittleEndianAt(data, kDs64SampleCountAt, 8)};
  return {};
}

// The fields of a "fmt " chunk, read from as much of its data as the file holds.
std::error_code ReadFormat(ByteReader& reader, const Chunk& chunk, std::optional<WaveFormat>& format) {
  // Nothing past the chunk's own data is read: a stream cannot go back.
  if (chunk.size < kFmtMinSize) return {};
  std::array<std::uint8_t, kExtensibleFmtSize> bytes{};
  const std::size_t wanted = chunk.size < kExtensibleFmtMinSize ? std::size_t{kFmtMinSize} : bytes.size();
  std::size_t got = 0;
  if (auto error = reader.ReadAt(chunk.DataOffset(), std::span(bytes).first(wanted), got)) return error;
  if (got < kFmtMinSize) return {};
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

// Where a walk stopped before it ran out of bytes, to be told once the
// input's length is known: a stream's only at its end.
struct Stop {
  enum class Why { kRanOut, kFormEnd, kChunkLimit, kData };
  Why why = Why::kRanOut;
  std::int64_t offset = 0;  ///< where the next chunk header would be
  std::size_t got = 0;      ///< how much of that header there was, when it ran out
};

// The form that the first 12 bytes name, with its size, and for RF64 and
// BW64 the sizes of the ds64 chunk; no form where they name no WAVE form.
std::error_code ReadForm(ByteReader& reader, ChunkWalk& walk) {
  std::array<std::uint8_t, kFormHeaderSize> head{};
  std::size_t got = 0;
  if (auto error = reader.ReadAt(0, head, got)) return error;
  if (got < head.size() || ChunkIdAt(head, 8) != kWave) return {};
  walk.form = FormOf(ChunkIdAt(head, 0));
  walk.formSize = LittleEndianAt(head, 4, 4);
  if (walk.form == Form::kRf64 || walk.form == Form::kBw64) {
    if (auto error = ReadDs64(reader, walk.ds64)) return error;
    if (walk.ds64 && walk.formSize == kSizeInDs64) walk.formSize = walk.ds64->riffSize;
  }
  return {};
}

std::error_code Walk(ByteReader& reader, WalkUntil until, ChunkVisitor* visitor, ChunkWalk& walk, Stop& stop) {
  walk = ChunkWalk{};
  if (auto error = ReadForm(reader, walk)) return error;
  if (walk.form == Form::kNone || walk.form == Form::kRifx) return {};
  const bool sizesInDs64 = walk.form == Form::kRf64 || walk.form == Form::kBw64;

  const std::int64_t formEnd = walk.FormEnd();
  walk.end = ChunkWalkEnd::kEndOfFile;
  stop.offset = kFormHeaderSize;
  for (;;) {
    // The form ends where a chunk ends: what follows is not the form's.
    if (until == WalkUntil::kFormEnd && stop.offset > kFormHeaderSize && stop.offset == formEnd) {
      stop.why = Stop::Why::kFormEnd;
      return {};
    }
    if (walk.chunks.size() == kMaxChunks) {
      stop.why = Stop::Why::kChunkLimit;
      return {};
    }
    std::array<std::uint8_t, kChunkHeaderSize> header{};
    if (auto error = reader.ReadAt(stop.offset, header, stop.got)) return error;
    // The end of the input, or a header cut by it.
    if (stop.got < header.size()) return {};
    const ChunkHeader read = ChunkHeaderAt(header);
    Chunk chunk{read.id, stop.offset, read.size};
    if (sizesInDs64 && chunk.id == kDataId && chunk.size == kSizeInDs64 && walk.ds64) {
      chunk.size = walk.ds64->dataSize;
    }
    const std::size_t index = walk.chunks.size();
    walk.chunks.push_back(chunk);
    if (chunk.id == kFmtId && !walk.fmtIndex) {
      walk.fmtIndex = index;
      if (auto error = ReadFormat(reader, chunk, walk.format)) return error;
    }
    if (visitor != nullptr) {
      if (auto error = visitor->Visit(reader, chunk)) return error;
    }
    if (chunk.id == kDataId && !walk.dataIndex) {
      walk.dataIndex = index;
      if (until == WalkUntil::kDataChunk) {
        stop.why = Stop::Why::kData;
        return {};
      }
    }
    // A 64-bit size that no file reaches: the chunk runs past any end.
    constexpr auto kFarthest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2);
    if (chunk.size > kFarthest) return {};
    // The pad byte after odd data; a file that ends without it has lost
    // nothing, and the walk ends there all the same.
    stop.offset = ChunkEnd(chunk.DataOffset(), chunk.size);
    stop.got = 0;
  }
}

// What the walk's stop means for an input of `length` bytes.
void Finish(std::int64_t length, const Stop& stop, ChunkWalk& walk) {
  walk.length = length;
  if (walk.form == Form::kNone || walk.form == Form::kRifx) return;
  const bool more = length > stop.offset;
  if (!walk.chunks.empty()) {
    Chunk& last = walk.chunks.back();
    // Compared so, a 64-bit size cannot overflow.
    last.pastEnd = last.size > static_cast<std::uint64_t>(std::max<std::int64_t>(length - last.DataOffset(), 0));
  }
  if (stop.why == Stop::Why::kData) {
    walk.end = ChunkWalkEnd::kData;
  } else if (!walk.chunks.empty() && walk.chunks.back().pastEnd) {
    walk.end = ChunkWalkEnd::kPastEnd;
  } else if (stop.why == Stop::Why::kFormEnd && more) {
    walk.end = ChunkWalkEnd::kFormEnd;
    walk.trailingBytes = length - stop.offset;
  } else if (stop.why == Stop::Why::kChunkLimit && more) {
    walk.end = ChunkWalkEnd::kChunkLimit;
  } else if (stop.why == Stop::Why::kRanOut && stop.got > 0) {
    walk.end = ChunkWalkEnd::kCutHeader;
  } else {
    walk.end = ChunkWalkEnd::kEndOfFile;
  }
  walk.canonical = walk.form == Form::kRiff && IsCanonical(walk.chunks);
}

}  // namespace

ChunkHeader ChunkHeaderAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {ChunkIdAt(bytes, at), LittleEndianAt(bytes, at + 4, 4)};
}

std::int64_t ChunkWalk::FormEnd() const {
  constexpr auto kLongest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - 8);
  return 8 + static_cast<std::int64_t>(std::min(formSize, kLongest));
}

std::uint64_t ChunkWalk::DataPresent() const {
  const Chunk* data = Data();
  if (data == nullptr) return 0;
  const std::int64_t held = std::max<std::int64_t>(length - data->DataOffset(), 0);
  return std::min(data->size, static_cast<std::uint64_t>(held));
}

std::error_code WalkChunks(ByteReader& reader, std::int64_t length, ChunkWalk& walk, WalkUntil until,
                           ChunkVisitor* visitor) {
  Stop stop;
  if (auto error = Walk(reader, until, visitor, walk, stop)) return error;
  Finish(length, stop, walk);
  return {};
}

std::error_code WalkStream(StreamByteReader& stream, ChunkWalk& walk, std::int64_t& length, ChunkVisitor* visitor) {
  Stop stop;
  if (auto error = Walk(stream, WalkUntil::kFormEnd, visitor, walk, stop)) return error;
  if (auto error = stream.Drain(length)) return error;
  Finish(length, stop, walk);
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

std::string FormatDamageText(const WaveFormat& format) {
  std::vector<std::string> faults;
  if (format.channels == 0) faults.emplace_back("0 channels");
  if (format.sampleRate == 0) faults.emplace_back("a sample rate of 0");
  if (format.blockAlign == 0) faults.emplace_back("a block align of 0");
  std::string text;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    if (i > 0) text += i + 1 == faults.size() ? " and " : ", ";
    text += faults[i];
  }
  return text;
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
  std::string hex = "format 0x";
  AppendHexDigits(hex, code, code > 0xFFFF ? 8 : 4, HexLetters::kUpper);
  return hex;
}

}  // namespace wav
