// SPDX-License-Identifier: MIT
#include "commands/repair_command.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file.h"
#include "files/wav_file.h"
#include "wav/header_fields.h"
#include "wav/little_endian.h"
#include "wav/pcm_format.h"
#include "wav/wav_header.h"

namespace commands {
namespace {

using wav::Chunk;
using wav::ChunkWalk;
using wav::File;

using wav::kChunkHeaderSize;
// Fewer bytes than this after the last chunk hold no chunk: a tool's stray
// byte, not the form's.
constexpr std::int64_t kTooFewForAChunk = kChunkHeaderSize;
// How far from the end of the file the search for the chunks that follow
// the data looks, so that its cost does not grow with the file.
constexpr std::int64_t kSearchSpan = std::int64_t{1} << 20;
constexpr std::uint64_t kMaxSize32 = 0xFFFF'FFFF;
constexpr std::int64_t kRiffSizeOffset = 4;

// Sizes that writers leave in the header before they know the real ones,
// and never come back to: a stream, a header written before any sample, a
// writer that was killed.
bool IsPlaceholder(std::uint64_t size) {
  return size == 0 || size == 0xFFFF'FFFF || size == 0x7FFF'F000 || size == ~std::uint64_t{0};
}

// One chunk header read at an offset, with where the chunk ends: after its
// pad byte where the file holds one.
struct ChunkAt {
  wav::ChunkId id{};
  std::int64_t end = 0;
  bool whole = false;  ///< the header and data lie inside the file
};

std::error_code ReadChunkAt(wav::ByteReader& file, std::int64_t length, std::int64_t at, ChunkAt& chunk) {
  chunk = ChunkAt{};
  if (length - at < kChunkHeaderSize) return {};
  std::array<std::uint8_t, kChunkHeaderSize> header{};
  std::size_t got = 0;
  if (auto error = file.ReadAt(at, header, got)) return error;
  if (got < header.size()) return {};
  const wav::ChunkHeader read = wav::ChunkHeaderAt(header);
  chunk.id = read.id;
  if (read.size > static_cast<std::uint64_t>(length - at - kChunkHeaderSize)) return {};
  chunk.whole = true;
  chunk.end = wav::ChunkEnd(at + kChunkHeaderSize, read.size, length);
  return {};
}

// The ends of the whole chunks that lie one after the other from `at`, of
// any id, with `at` itself first.
struct ChunkRow {
  std::vector<std::int64_t> ends;
  bool firstPlausible = false;  ///< a whole chunk with a plausible id starts at `at`
};

std::error_code WholeChunksFrom(wav::ByteReader& file, std::int64_t length, std::int64_t at, ChunkRow& row) {
  row = ChunkRow{{at}, false};
  ChunkAt chunk;
  while (row.ends.size() <= wav::kMaxChunks) {
    if (auto error = ReadChunkAt(file, length, row.ends.back(), chunk)) return error;
    if (!chunk.whole) break;
    if (row.ends.size() == 1) row.firstPlausible = wav::IsPlausibleChunkId(chunk.id);
    row.ends.push_back(chunk.end);
  }
  return {};
}

bool EndsTheFile(std::int64_t end, std::int64_t length) { return end <= length && length - end < kTooFewForAChunk; }

// Whether whole chunks start at `at`: one whose id is plausible, or a row of
// them of any ids that runs to the form's end or to the end of the file.
std::error_code ChunksStartAt(wav::ByteReader& file, std::int64_t length, std::int64_t at, std::int64_t formEnd,
                              bool& start) {
  ChunkRow row;
  if (auto error = WholeChunksFrom(file, length, at, row)) return error;
  const std::int64_t last = row.ends.back();
  start = row.firstPlausible || (row.ends.size() > 1 && (last == formEnd || EndsTheFile(last, length)));
  return {};
}

// Whether the data may end at `end` (after its pad byte): the file ends
// there, or whole chunks follow it, or the form's size says it ends there.
std::error_code DataEndFits(wav::ByteReader& file, std::int64_t length, std::int64_t end, std::int64_t formEnd,
                            bool heedFormEnd, bool& fits) {
  fits = EndsTheFile(end, length) || (heedFormEnd && end == formEnd);
  if (fits) return {};
  return ChunksStartAt(file, length, end, formEnd, fits);
}

// Where data of `size` bytes from `start` ends, if it may end there: after
// its pad byte, as DataEndFits tells, or else, after an odd size, at its
// last byte where whole chunks start right there, as writers that leave the
// pad byte out lay them. Empty where neither fits.
std::error_code FittingEnd(wav::ByteReader& file, std::int64_t length, std::int64_t start, std::uint64_t size,
                           std::int64_t formEnd, bool heedFormEnd, std::optional<std::int64_t>& end) {
  end.reset();
  const std::int64_t padded = wav::ChunkEnd(start, size, length);
  bool fits = false;
  if (auto error = DataEndFits(file, length, padded, formEnd, heedFormEnd, fits)) return error;
  if (fits) {
    end = padded;
    return {};
  }
  const std::int64_t unpadded = start + static_cast<std::int64_t>(size);
  if (unpadded == padded) return {};
  if (auto error = ChunksStartAt(file, length, unpadded, formEnd, fits)) return error;
  if (fits) end = unpadded;
  return {};
}

// The first offset, among the last kSearchSpan bytes from `from` (the
// data's start) on, from which whole chunks with plausible ids reach the end
// of the file; the end of the file when there is none.
std::error_code FindChunksThatEndTheFile(wav::ByteReader& file, std::int64_t length, std::int64_t from,
                                         std::int64_t& found) {
  found = length;
  const std::int64_t start = std::max(from, length - kSearchSpan);
  const std::int64_t span = length - start;
  if (span < kChunkHeaderSize) return {};
  // reaches[p]: from start + p, whole plausible chunks run to the end.
  // Worked out from the end backwards, each point from the one its chunk
  // leads to, which lies after it; the bytes are read backwards in blocks,
  // each with the 8 after it, so that a header at its end is whole.
  std::vector<bool> reaches(static_cast<std::size_t>(span) + 1, false);
  std::optional<std::int64_t> first;
  constexpr std::int64_t kBlock = 64 << 10;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kBlock + kChunkHeaderSize));
  // How many bytes from p on could be in an id: an id starts where 4 do.
  // Counted without a branch, as sound makes one unforeseeable.
  std::int64_t idBytes = 0;
  for (std::int64_t block = (span - 1) / kBlock * kBlock; block >= 0; block -= kBlock) {
    const std::int64_t wanted = std::min(kBlock + kChunkHeaderSize, span - block);
    std::size_t got = 0;
    if (auto error = file.ReadAt(start + block, std::span(bytes).first(static_cast<std::size_t>(wanted)), got)) {
      return error;
    }
    // A file that shrank meanwhile: what is gone holds no chunks.
    if (static_cast<std::int64_t>(got) < wanted) return {};
    for (std::int64_t i = std::min(kBlock, span - block) - 1; i >= 0; --i) {
      const std::int64_t p = block + i;
      const auto at = static_cast<std::size_t>(i);
      idBytes = (idBytes + 1) * static_cast<std::int64_t>(wav::IsChunkIdByte(bytes[at]));
      // Chunks may stand an odd number of bytes after the data's start too,
      // where the writer left out the data's pad byte.
      if (idBytes < 4 || p > span - kChunkHeaderSize) continue;
      const std::uint64_t size = wav::LittleEndianAt(bytes, at + 4, 4);
      if (size > static_cast<std::uint64_t>(span - p - kChunkHeaderSize)) continue;
      const std::int64_t next = wav::ChunkEnd(p + kChunkHeaderSize, size, span);
      if (EndsTheFile(next, span) || reaches[static_cast<std::size_t>(next)]) {
        reaches[static_cast<std::size_t>(p)] = true;
        first = p;
      }
    }
  }
  if (first) found = start + *first;
  return {};
}

// The 32-bit field at an offset, as the file holds it.
std::error_code ReadSize32(wav::ByteReader& file, std::int64_t offset, std::uint64_t& value) {
  std::array<std::uint8_t, 4> bytes{};
  std::size_t got = 0;
  if (auto error = file.ReadAt(offset, bytes, got)) return error;
  value = wav::LittleEndianAt(bytes, 0, got == bytes.size() ? bytes.size() : 0);
  return {};
}

// The largest data size of the `room` bytes from `start` on, in whole
// frames for sound stored in frames (wav::WaveFormat::StoredInFrames). A
// compressed format's last block may be short, and is kept.
std::error_code DataSizeWithin(wav::ByteReader& file, std::int64_t start, std::int64_t room, bool padShown,
                               const std::optional<wav::WaveFormat>& format, std::uint64_t& size) {
  const bool frames = format && format->StoredInFrames() && format->blockAlign > 0;
  const std::uint64_t frame = frames ? format->blockAlign : 1;
  const auto most = static_cast<std::uint64_t>(room);
  size = most - most % frame;
  // Frames of one byte cannot tell the pad byte after an odd count of them
  // from a sample. The zero that writers pad with is taken as the pad only
  // where something shows that one stands there (`padShown`): a recording
  // cut off has none, and its last sample may well be 0.
  if (frame == 1 && frames && padShown && size > 0 && (size & 1U) == 0) {
    std::array<std::uint8_t, 1> last{};
    std::size_t got = 0;
    if (auto error = file.ReadAt(start + static_cast<std::int64_t>(size) - 1, last, got)) return error;
    if (got == 1 && last[0] == 0) --size;
  }
  return {};
}

// The data size that a "fact" chunk before the data gives: its frame count
// in frames of the format's block, for sound stored in frames. Empty without
// one.
std::error_code FactDataSize(wav::ByteReader& file, const ChunkWalk& walk, std::optional<std::uint64_t>& size) {
  size.reset();
  if (!walk.format || !walk.format->StoredInFrames() || walk.format->blockAlign == 0) return {};
  const auto fact = std::find_if(walk.chunks.begin(), walk.chunks.end(), [](const Chunk& chunk) {
    return chunk.id == wav::ChunkId{'f', 'a', 'c', 't'};
  });
  if (fact == walk.chunks.end() || fact->size < 4 || fact->pastEnd) return {};
  std::uint64_t frames = 0;
  if (auto error = ReadSize32(file, fact->DataOffset(), frames)) return error;
  size = frames * walk.format->blockAlign;
  return {};
}

// The sizes that are right for the file.
struct RightSizes {
  std::uint64_t dataSize = 0;
  std::int64_t formEnd = 0;
};

// The form's end for data that ends at `dataEnd`: it runs over every whole
// chunk that follows, from `chunksStart` on, unless its size already ends at
// one of their boundaries.
std::error_code FormEndAfter(wav::ByteReader& file, std::int64_t length, std::int64_t chunksStart,
                             std::int64_t oldFormEnd, std::int64_t& formEnd) {
  ChunkRow row;
  if (auto error = WholeChunksFrom(file, length, chunksStart, row)) return error;
  const bool boundary = std::find(row.ends.begin(), row.ends.end(), oldFormEnd) != row.ends.end();
  formEnd = boundary ? oldFormEnd : row.ends.back();
  return {};
}

// The bytes between data that starts at `start` and the chunks that end the
// file at `chunksStart` may happen to spell a chunk header, at the data's end
// or just before its pad byte, that leads away from the chunks, where a
// reader, and this repair run again, would take another form. Then the data
// takes them in, so that it ends where the chunks start (without a pad byte
// where they start an odd count of bytes after it).
std::error_code TakeInWhatLeadsAway(wav::ByteReader& file, std::int64_t length, std::int64_t start,
                                    std::int64_t chunksStart, bool heedFormEnd, RightSizes& right) {
  std::optional<std::int64_t> end;
  if (auto error = FittingEnd(file, length, start, right.dataSize, right.formEnd, heedFormEnd, end)) {
    return error;
  }
  if (!end) return {};
  std::int64_t formEnd = 0;
  if (auto error = FormEndAfter(file, length, *end, right.formEnd, formEnd)) return error;
  if (formEnd != right.formEnd) right.dataSize = static_cast<std::uint64_t>(chunksStart - start);
  return {};
}

std::error_code FirstRightSizes(wav::ByteReader& file, std::int64_t length, const ChunkWalk& walk,
                                const RepairOptions& options, RightSizes& right) {
  const Chunk& data = *walk.Data();
  const std::int64_t start = data.DataOffset();
  const std::int64_t oldFormEnd = walk.FormEnd();
  // Bytes after the form's end are kept outside it unless they are asked
  // for, and then only where no chunk follows the data.
  const bool heedFormEnd = !options.toEnd;

  // The size that the data chunk gives, where it fits the file.
  std::optional<std::int64_t> end;
  if (!IsPlaceholder(data.size) && !data.pastEnd) {
    if (auto error = FittingEnd(file, length, start, data.size, oldFormEnd, heedFormEnd, end)) return error;
  }
  if (end) {
    right.dataSize = data.size;
    return FormEndAfter(file, length, *end, oldFormEnd, right.formEnd);
  }

  // Else the frame count of a fact chunk, where the data that it gives
  // ends on whole chunks or on the end of the file: where the sizes were
  // lost, it still tells a pad byte, or a chunk of zeros, from sound.
  std::optional<std::uint64_t> counted;
  if (auto error = FactDataSize(file, walk, counted)) return error;
  if (counted && *counted <= static_cast<std::uint64_t>(length - start)) {
    // No form's end stands for the end of the file here: the sizes are lost.
    if (auto error = FittingEnd(file, length, start, *counted, length + 1, false, end)) return error;
  }
  if (end) {
    right.dataSize = *counted;
    return FormEndAfter(file, length, *end, oldFormEnd, right.formEnd);
  }

  // Else the data runs up to the chunks that end the file, in whole frames;
  // the bytes of a partial frame stay between them and the data, or, with
  // no chunks, outside the form. A zero before the chunks is the pad byte
  // of odd data, and so is one that the form's size leaves out.
  std::int64_t found = length;
  if (auto error = FindChunksThatEndTheFile(file, length, start, found)) return error;
  const bool chunksFollow = found < length;
  const bool padShown = chunksFollow || oldFormEnd == found - 1;
  if (auto error = DataSizeWithin(file, start, found - start, padShown, walk.format, right.dataSize)) {
    return error;
  }
  const std::int64_t chunksStart = chunksFollow ? found : wav::ChunkEnd(start, right.dataSize, length);
  if (auto error = FormEndAfter(file, length, chunksStart, oldFormEnd, right.formEnd)) return error;
  if (!chunksFollow) return {};
  return TakeInWhatLeadsAway(file, length, start, found, heedFormEnd, right);
}

// The sizes that are right for the file: the first sizes found, settled so
// that the sizes, once written, are what this repair reads back, run again,
// and what a reader that walks the chunks takes: where the data's end falls
// on chunks that the first sizes did not follow, the form ends as those
// chunks end.
std::error_code Decide(wav::ByteReader& file, std::int64_t length, const ChunkWalk& walk, const RepairOptions& options,
                       RightSizes& right) {
  if (auto error = FirstRightSizes(file, length, walk, options, right)) return error;
  const std::int64_t start = walk.Data()->DataOffset();
  // Each round moves the form's end only onto the end of a row of chunks;
  // a few rounds reach the end that stays.
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::optional<std::int64_t> end;
    if (auto error = FittingEnd(file, length, start, right.dataSize, right.formEnd, !options.toEnd, end)) {
      return error;
    }
    if (!end) return {};
    std::int64_t formEnd = 0;
    if (auto error = FormEndAfter(file, length, *end, right.formEnd, formEnd)) return error;
    if (formEnd == right.formEnd) return {};
    right.formEnd = formEnd;
  }
  return {};
}

// The refusal of a walk that gives no data chunk to repair, or none.
std::string LayoutRefusal(const ChunkWalk& walk) {
  switch (walk.form) {
    case wav::Form::kNone:
      return "not a RIFF, RF64 or BW64 WAVE file";
    case wav::Form::kRifx:
      return "a big-endian RIFX file, whose sizes are not written here";
    case wav::Form::kRf64:
    case wav::Form::kBw64:
      // Each with its article as it is spoken: "an RF64", "a BW64".
      if (!walk.ds64) {
        return (walk.form == wav::Form::kRf64 ? "an " : "a ") + wav::FormText(walk.form) +
               R"( file without a whole "ds64" chunk at 12)";
      }
      break;
    case wav::Form::kRiff:
      break;
  }
  const Chunk* data = walk.Data();
  if (data == nullptr) {
    if (!walk.chunks.empty() && walk.chunks.back().pastEnd) {
      const Chunk& cut = walk.chunks.back();
      return "its \"" + wav::ChunkIdText(cut.id) + "\" chunk at " +
             wav::DecimalText(static_cast<std::uint64_t>(cut.offset)) +
             R"( runs past the end of the file, before any "data" chunk)";
    }
    if (walk.end == wav::ChunkWalkEnd::kChunkLimit) {
      return R"(no "data" chunk among its first )" + wav::DecimalText(wav::kMaxChunks) + " chunks";
    }
    return R"(no "data" chunk)";
  }
  if (!walk.fmtIndex || *walk.fmtIndex > *walk.dataIndex) return R"(no "fmt " chunk before its "data" chunk)";
  return {};
}

// The file as the repair decides over it: its bytes, with the header fields
// that the rebuild writes laid over them, so that the chunks and sizes are
// decided as they will be once those are written.
class RebuiltFile final : public wav::ByteReader {
 public:
  RebuiltFile(wav::ByteReader& file, const std::vector<HeaderWrite>& writes) : file_(file), writes_(writes) {}
  std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) override {
    if (auto error = file_.ReadAt(offset, bytes, got)) return error;
    const std::int64_t end = offset + static_cast<std::int64_t>(got);
    for (const HeaderWrite& write : writes_) {
      const auto size = static_cast<std::int64_t>(write.newBytes.size());
      for (std::int64_t at = std::max(offset, write.offset); at < std::min(end, write.offset + size); ++at) {
        bytes[static_cast<std::size_t>(at - offset)] = write.newBytes[static_cast<std::size_t>(at - write.offset)];
      }
    }
    return {};
  }

 private:
  wav::ByteReader& file_;
  const std::vector<HeaderWrite>& writes_;
};

using Field = HeaderWrite::Field;
using ByteVector = std::vector<std::uint8_t>;

constexpr std::int64_t kCanonicalHeaderSize = 44;
constexpr std::int64_t kFormHeaderSize = 12;
// The longest "fmt " chunk that a rebuild takes from a sibling: the
// extensible's 40 bytes, with room for a codec's coefficients.
constexpr std::uint64_t kMaxGivenFmtSize = 1024;
constexpr wav::ChunkId kNoId{0, 0, 0, 0};

ByteVector IdBytes(const char (&id)[5]) { return {id, id + 4}; }

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// The format that a lost header is rebuilt with, and who gives it, as a
// refusal names it.
struct GivenFormat {
  ByteVector body;  ///< the "fmt " chunk's data
  wav::WaveFormat fields;
  std::string source;  ///< "'good.wav'", or "the format given"
};

// The format that the options give, or why they give none: the whole "fmt "
// chunk of the sibling that options.like names, or the 16 bytes of
// options.format as the 44-byte header carries them. Empty without either.
std::optional<GivenFormat> FormatGiven(const RepairOptions& options, std::string& why) {
  if (options.format) {
    const wav::PcmFormat& pcm = *options.format;
    const wav::HeaderImage image = wav::EncodeHeader(wav::PcmHeader(pcm, 0));
    const wav::WaveFormat fields{wav::kFormatPcm,
                                 pcm.channels,
                                 pcm.sampleRate,
                                 static_cast<std::uint32_t>(pcm.ByteRate()),
                                 static_cast<std::uint16_t>(pcm.BlockAlign()),
                                 pcm.bitsPerSample,
                                 {}};
    return GivenFormat{ByteVector(image.begin() + 20, image.begin() + 36), fields, "the format given"};
  }
  if (options.like.empty()) return {};
  const std::string sibling = QuotedName(options.like);
  const std::string from = "its format cannot come from " + sibling;
  File file;
  wav::FileStatus status;
  ChunkWalk walk;
  if (auto error = File::OpenIfRegular(options.like, file, status)) {
    why = from + ": " + error.message();
    return {};
  }
  if (auto error = wav::WalkChunks(file, status.length, walk, wav::WalkUntil::kDataChunk)) {
    why = from + ": " + error.message();
    return {};
  }
  const Chunk* fmt = walk.fmtIndex ? &walk.chunks[*walk.fmtIndex] : nullptr;
  if (walk.form == wav::Form::kNone || walk.form == wav::Form::kRifx || fmt == nullptr || fmt->pastEnd ||
      !walk.format || fmt->size > kMaxGivenFmtSize) {
    why = from + R"(, which has no whole "fmt " chunk of )" + wav::DecimalText(wav::kFmtMinSize) + " to " +
          wav::DecimalText(kMaxGivenFmtSize) + " bytes";
    return {};
  }
  if (const std::string damage = wav::FormatDamageText(*walk.format); !damage.empty()) {
    why = from + R"(, whose "fmt " chunk says )" + damage;
    return {};
  }
  ByteVector body(static_cast<std::size_t>(fmt->size));
  std::size_t got = 0;
  if (auto error = file.ReadAt(fmt->DataOffset(), body, got)) {
    why = from + ": " + error.message();
    return {};
  }
  if (got < body.size()) {
    why = from + ", which became shorter while it was read";
    return {};
  }
  return GivenFormat{body, *walk.format, sibling};
}

// How a format that survives departs from the one given, in words: the
// first field that differs ("its "fmt " chunk at 12 says 1 channel, and
// 'good.wav' 2 channels"). Empty where they agree.
std::string Disagreement(const wav::WaveFormat& found, std::int64_t at, const GivenFormat& given) {
  const wav::WaveFormat& wanted = given.fields;
  const auto says = [&](const std::string& mine, const std::string& theirs) {
    return R"(its "fmt " chunk at )" + wav::DecimalText(static_cast<std::uint64_t>(at)) + " says " + mine + ", and " +
           given.source + ' ' + theirs;
  };
  const auto count = [](std::uint64_t value, const char* one, const char* many) {
    return wav::DecimalText(value) + ' ' + (value == 1 ? one : many);
  };
  if (found.SampleFormat() != wanted.SampleFormat()) {
    return says(wav::FormatCodeText(found.SampleFormat()), wav::FormatCodeText(wanted.SampleFormat()));
  }
  if (found.channels != wanted.channels) {
    return says(count(found.channels, "channel", "channels"), count(wanted.channels, "channel", "channels"));
  }
  if (found.sampleRate != wanted.sampleRate) {
    return says(count(found.sampleRate, "Hz", "Hz"), count(wanted.sampleRate, "Hz", "Hz"));
  }
  if (found.bitsPerSample != wanted.bitsPerSample) {
    return says(count(found.bitsPerSample, "bit", "bits"), count(wanted.bitsPerSample, "bit", "bits"));
  }
  if (found.blockAlign != wanted.blockAlign) {
    return says("a block align of " + wav::DecimalText(found.blockAlign),
                "one of " + wav::DecimalText(wanted.blockAlign));
  }
  return {};
}

constexpr const char* kNameTheFormat = "--like GOOD.wav, or --channels, --rate and --bits, give the format to rebuild";

// A "data" id of zeros after the format, where every chunk before it has
// an id that a writer gives, and its size ends as a kept data size ends.
std::error_code RebuildDataId(wav::ByteReader& file, std::int64_t length, const ChunkWalk& walk,
                              std::vector<HeaderWrite>& writes, std::string& refusal) {
  for (std::size_t i = *walk.fmtIndex + 1; i < walk.chunks.size(); ++i) {
    const Chunk& lost = walk.chunks[i];
    if (lost.id != kNoId) {
      if (wav::IsPlausibleChunkId(lost.id)) continue;
      return {};
    }
    // In RF64 and BW64 as the walk reads a data chunk's size.
    std::uint64_t size = lost.size;
    if (walk.ds64 && size == wav::kSizeInDs64) size = walk.ds64->dataSize;
    if (IsPlaceholder(size) || size > static_cast<std::uint64_t>(length - lost.DataOffset())) {
      refusal = R"(the chunk of id zeros at )" + wav::DecimalText(static_cast<std::uint64_t>(lost.offset)) +
                R"( has a size of )" + wav::DecimalText(size) + R"(, which does not prove it the "data" chunk)";
      return {};
    }
    std::optional<std::int64_t> end;
    if (auto error = FittingEnd(file, length, lost.DataOffset(), size, walk.FormEnd(), true, end)) return error;
    if (!end) {
      refusal = R"(the chunk of id zeros at )" + wav::DecimalText(static_cast<std::uint64_t>(lost.offset)) +
                R"( ends where no chunk starts and the file does not end, which does not prove it the "data" chunk)";
      return {};
    }
    writes.push_back({Field::kDataId, lost.offset, ByteVector(4, 0), IdBytes("data")});
    return {};
  }
  return {};
}

// The header fields that are lost inside a walked form, and can be proven:
// a "fmt " chunk's data of zeros, and a "data" id of zeros. Adds them to
// `writes`, or says why the form is refused; a form that lost nothing is
// left to the size repair.
std::error_code RebuildInsideForm(wav::ByteReader& file, std::int64_t length, const ChunkWalk& walk,
                                  const std::optional<GivenFormat>& given, std::vector<HeaderWrite>& writes,
                                  std::string& refusal) {
  if (!walk.fmtIndex) return {};
  const Chunk& fmt = walk.chunks[*walk.fmtIndex];
  if (walk.format) {
    ByteVector body;
    const std::string damage = wav::FormatDamageText(*walk.format);
    if (!damage.empty() && !fmt.pastEnd && fmt.size <= kMaxGivenFmtSize) {
      body.resize(static_cast<std::size_t>(fmt.size));
      std::size_t got = 0;
      if (auto error = file.ReadAt(fmt.DataOffset(), body, got)) return error;
      if (got < body.size()) body.clear();
    }
    const std::string at = wav::DecimalText(static_cast<std::uint64_t>(fmt.offset));
    if (!body.empty() && AllZero(body)) {
      if (!given) {
        refusal = R"(its "fmt " chunk at )" + at + " is all zeros: " + damage + ", which no player can read; " +
                  kNameTheFormat + " it with";
        return {};
      }
      if (given->body.size() != body.size()) {
        refusal = R"(its "fmt " chunk at )" + at + " holds " + wav::DecimalText(body.size()) + " bytes, and " +
                  given->source + ' ' + wav::DecimalText(given->body.size());
        return {};
      }
      writes.push_back({Field::kFmtData, fmt.DataOffset(), body, given->body});
    } else if (!damage.empty()) {
      refusal = R"(its "fmt " chunk at )" + at + " says " + damage +
                ", which no player can read, and is not all zeros that a rebuild writes over";
      return {};
    } else if (given) {
      refusal = Disagreement(*walk.format, fmt.offset, *given);
      if (!refusal.empty()) return {};
    }
  }
  if (walk.Data() != nullptr) return {};

  return RebuildDataId(file, length, walk, writes, refusal);
}

// A header of 44 zeros, which a recorder never wrote: the canonical 44
// bytes, which hold a "fmt " chunk of 16 bytes, and the sound after them.
std::error_code RebuildZeroHeader(std::span<const std::uint8_t> head, std::int64_t length,
                                  const std::optional<GivenFormat>& given, RebuiltFile& rebuilt, ChunkWalk& walk,
                                  std::vector<HeaderWrite>& writes, std::string& refusal) {
  // The header that a recorder never wrote: the canonical 44 bytes, which
  // hold a "fmt " chunk of 16 bytes, and the sound after them.
  if (!given) {
    refusal = std::string("its first 44 bytes, where the header stands, are all zeros; ") + kNameTheFormat + " it with";
    return {};
  }
  if (given->body.size() != wav::kFmtMinSize) {
    refusal = "its first 44 bytes are all zeros, which hold a \"fmt \" chunk of 16 bytes, and " + given->source +
              " has one of " + wav::DecimalText(given->body.size());
    return {};
  }
  // A chunk's id after them shows a longer header, of which more is lost.
  const std::string after(head.begin() + kCanonicalHeaderSize, head.end());
  for (const char* id : {"fmt ", "data"}) {
    if (const std::size_t at = after.find(id); at != std::string::npos) {
      refusal = "its first 44 bytes are all zeros, but they are not its whole header: a \"" + std::string(id) +
                "\" id stands at " + wav::DecimalText(at + kCanonicalHeaderSize);
      return {};
    }
  }
  writes = {
      {Field::kFmtId, 12, ByteVector(4, 0), IdBytes("fmt ")}, {Field::kFmtSize, 16, ByteVector(4, 0), {16, 0, 0, 0}},
      {Field::kFmtData, 20, ByteVector(16, 0), given->body},  {Field::kDataId, 36, ByteVector(4, 0), IdBytes("data")},
      {Field::kWaveId, 8, ByteVector(4, 0), IdBytes("WAVE")}, {Field::kFormId, 0, ByteVector(4, 0), IdBytes("RIFF")}};
  return wav::WalkChunks(rebuilt, length, walk, wav::WalkUntil::kDataChunk);
}

// The header fields that were lost and that the file proves, in `writes`,
// and the walk of the file as it is once they are written; or why the file
// is refused. Every field written holds zeros now.
std::error_code RebuildHeader(wav::ByteReader& file, std::int64_t length, const std::optional<GivenFormat>& given,
                              ChunkWalk& walk, std::vector<HeaderWrite>& writes, std::string& refusal) {
  std::array<std::uint8_t, wav::kFileStartSize> start{};
  std::size_t got = 0;
  if (auto error = file.ReadAt(0, start, got)) return error;
  const std::span<const std::uint8_t> head = std::span(start).first(got);
  RebuiltFile rebuilt(file, writes);

  if (walk.form == wav::Form::kNone && got >= kCanonicalHeaderSize && AllZero(head.first(kCanonicalHeaderSize))) {
    return RebuildZeroHeader(head, length, given, rebuilt, walk, writes, refusal);
  }

  bool idsLost = false;
  if (walk.form == wav::Form::kNone && got >= kFormHeaderSize + 8) {
    // The ids of a form that a card reader or a recovery program zeroed:
    // each is zeros or what it should be, and the chunks from 12 must show
    // where the format and the data are.
    const auto id = [&](std::ptrdiff_t at) { return std::string(head.begin() + at, head.begin() + at + 4); };
    const bool formLost = AllZero(head.first(4));
    const bool waveLost = AllZero(head.subspan(8, 4));
    const bool formKnown = id(0) == "RIFF" || id(0) == "RF64" || id(0) == "BW64";
    if ((formLost || formKnown) && (waveLost || id(8) == "WAVE") && (formLost || waveLost)) {
      idsLost = true;
      if (waveLost) writes.push_back({Field::kWaveId, 8, ByteVector(4, 0), IdBytes("WAVE")});
      if (formLost) {
        writes.push_back({Field::kFormId, 0, ByteVector(4, 0), IdBytes(id(12) == "ds64" ? "RF64" : "RIFF")});
      }
      if (auto error = wav::WalkChunks(rebuilt, length, walk, wav::WalkUntil::kDataChunk)) return error;
    }
  }
  if (walk.form == wav::Form::kNone || walk.form == wav::Form::kRifx) return {};

  const std::size_t before = writes.size();
  if (auto error = RebuildInsideForm(file, length, walk, given, writes, refusal)) return error;
  if (!refusal.empty()) return {};
  if (writes.size() > before) {
    if (auto error = wav::WalkChunks(rebuilt, length, walk, wav::WalkUntil::kDataChunk)) return error;
  }
  std::stable_sort(writes.begin(), writes.end(),
                   [](const HeaderWrite& a, const HeaderWrite& b) { return a.field < b.field; });
  if (!idsLost) return {};
  // With the ids lost, only a row of chunks with the ids that writers give,
  // from 12 to the data, shows the file to be a form.
  const bool proven = walk.Data() != nullptr && walk.fmtIndex && *walk.fmtIndex < *walk.dataIndex &&
                      std::all_of(walk.chunks.begin(), walk.chunks.end(),
                                  [](const Chunk& chunk) { return wav::IsPlausibleChunkId(chunk.id); });
  if (!proven) {
    refusal = R"(its "RIFF" or "WAVE" id is zeros, and the chunks from 12 do not lead to "fmt " and "data")";
  }
  return {};
}

// The fields that change, the data's before the form's. In RF64 and BW64
// the sizes are ds64's, and the 32-bit fields say so.
std::error_code PlanWrites(wav::ByteReader& file, const ChunkWalk& walk, const RightSizes& right,
                           std::vector<SizeWrite>& writes) {
  const Chunk& data = *walk.Data();
  const auto riffSize = static_cast<std::uint64_t>(right.formEnd - kChunkHeaderSize);
  const auto add = [&](SizeWrite::Field field, std::int64_t offset, std::size_t width, std::uint64_t oldValue,
                       std::uint64_t newValue) {
    if (oldValue != newValue) writes.push_back({field, offset, width, oldValue, newValue});
  };
  const std::int64_t dataField = data.offset + 4;
  if (walk.form == wav::Form::kRiff) {
    add(SizeWrite::Field::kDataSize, dataField, 4, data.size, right.dataSize);
    add(SizeWrite::Field::kRiffSize, kRiffSizeOffset, 4, walk.formSize, riffSize);
    return {};
  }
  const wav::Ds64& ds64 = *walk.ds64;
  const std::int64_t ds64Data = ds64.offset + kChunkHeaderSize;
  std::uint64_t dataField32 = 0;
  std::uint64_t riffField32 = 0;
  if (auto error = ReadSize32(file, dataField, dataField32)) return error;
  if (auto error = ReadSize32(file, kRiffSizeOffset, riffField32)) return error;
  add(SizeWrite::Field::kDs64DataSize, ds64Data + wav::kDs64DataSizeAt, 8, ds64.dataSize, right.dataSize);
  add(SizeWrite::Field::kDataSize, dataField, 4, dataField32, wav::kSizeInDs64);
  add(SizeWrite::Field::kDs64RiffSize, ds64Data + wav::kDs64RiffSizeAt, 8, ds64.riffSize, riffSize);
  add(SizeWrite::Field::kRiffSize, kRiffSizeOffset, 4, riffField32, wav::kSizeInDs64);
  return {};
}

// How the file that a repair writes into has changed since it was read.
struct Change {
  std::string text;        ///< in words ("20 bytes long now, not 1044"); empty where it has not
  bool nameMoved = false;  ///< its path leads elsewhere, though the file itself is as it was
};

// How the file open as `writer`, which was found to be the file that was
// read, whose status is `read`, and the file at its path differ from it.
std::error_code ChangeSince(const File& writer, const std::string& path, const wav::FileStatus& read, Change& change) {
  change = Change{};
  wav::FileStatus now;
  if (auto error = writer.Status(now)) return error;
  wav::FileStatus named;
  if (now.length != read.length) {
    change.text = wav::DecimalText(static_cast<std::uint64_t>(now.length)) + " bytes long now, not " +
                  wav::DecimalText(static_cast<std::uint64_t>(read.length));
  } else if (wav::StatusOfEntry(path, wav::FinalLink::kFollow, named) || named.identity != read.identity) {
    change = {"its name leads to another file now, or to none", true};
  }
  return {};
}

// One field to write: its name in words, where it stands, its new bytes.
struct FieldWrite {
  std::string name;
  std::int64_t offset = 0;
  ByteVector bytes;
};

// The rebuilt fields, then the sizes, in the order they are written.
std::vector<FieldWrite> FieldWrites(const RepairReport& report) {
  std::vector<FieldWrite> writes;
  for (const HeaderWrite& write : report.rebuilt) {
    writes.push_back({HeaderFieldText(write.field), write.offset, write.newBytes});
  }
  for (const SizeWrite& write : report.writes) {
    ByteVector bytes(write.width);
    wav::PutLittleEndian(bytes, 0, write.newValue, write.width);
    writes.push_back({SizeFieldText(write.field), write.offset, bytes});
  }
  return writes;
}

// What became of the file: which of the `writes` went into it, the first
// `written` of them, and where.
std::string WrittenText(const std::vector<FieldWrite>& writes, std::size_t written, const Change& change) {
  if (written == 0) return "nothing was written";
  std::string fields;
  for (std::size_t i = 0; i < written; ++i) {
    if (i > 0) fields += i + 1 == written ? " and " : ", ";
    fields += writes[i].name;
  }
  return std::string(written == writes.size() ? "its " : "only its ") + fields + (written == 1 ? " was" : " were") +
         " written" + (change.nameMoved ? " into the file that the name led to before" : "");
}

// The failure of a repair of the file at `path` to `what`, which writes
// nothing, or nothing more.
void Failed(const std::string& path, const std::string& what, const std::string& why, RepairReport& report,
            Host& host) {
  report.rebuilt.clear();
  report.writes.clear();
  host.ShowMessage(Failure(what, FailedFile::kInput, path, why));
}

// Writes the report's writes into the file at `path`, which `reader` holds
// open as it was read (`read`), and says why where it cannot.
void WriteRepair(const std::string& path, File& reader, const wav::FileStatus& read, RepairReport& report, Host& host) {
  // Only now, and only the fields that change, through a descriptor that
  // must lead to the file that was read. The reader stays open until the
  // two are compared: a file removed meanwhile keeps its inode number for
  // as long as it is open, so that no new file at the name can have it.
  host.Step(WriteStep::kOpening);
  File writer;
  wav::FileStatus opened;
  if (auto error = File::OpenForUpdate(path, writer, opened))
    return Failed(path, "open", error.message(), report, host);
  if (!opened.regular || opened.identity != read.identity || opened.length != read.length) {
    return Failed(path, "repair", "it changed while it was read; nothing was written", report, host);
  }
  reader.Close();
  host.Step(WriteStep::kWriting);
  // Each write goes only into the file as it was decided for, which another
  // program may still cut or replace, and never past its end; the writes
  // and the sync done, the file must still be that one.
  const std::vector<FieldWrite> writes = FieldWrites(report);
  std::error_code error;
  Change changed;
  std::size_t written = 0;
  for (const FieldWrite& write : writes) {
    error = ChangeSince(writer, path, read, changed);
    if (error || !changed.text.empty()) break;
    error = writer.WriteAt(write.offset, write.bytes);
    if (error) break;
    ++written;
  }
  if (!error && changed.text.empty()) {
    host.Step(WriteStep::kSyncing);
    error = writer.SyncData();
  }
  if (!error && changed.text.empty()) error = ChangeSince(writer, path, read, changed);
  const std::error_code closed = writer.Close();
  if (!error) error = closed;
  if (error) return Failed(path, "write", error.message(), report, host);
  if (!changed.text.empty()) {
    return Failed(path, "repair",
                  "it changed while it was repaired (" + changed.text + "); " + WrittenText(writes, written, changed),
                  report, host);
  }
  report.repaired = true;
}

}  // namespace

std::string HeaderFieldText(HeaderWrite::Field field) {
  switch (field) {
    case Field::kFmtId:
      return "fmt id";
    case Field::kFmtSize:
      return "fmt size";
    case Field::kFmtData:
      return "fmt data";
    case Field::kDataId:
      return "data id";
    case Field::kWaveId:
      return "WAVE id";
    case Field::kFormId:
      return "form id";
  }
  return {};
}

std::string SizeFieldText(SizeWrite::Field field) {
  switch (field) {
    case SizeWrite::Field::kDataSize:
      return "data size";
    case SizeWrite::Field::kRiffSize:
      return "RIFF size";
    case SizeWrite::Field::kDs64DataSize:
      return "ds64 data size";
    case SizeWrite::Field::kDs64RiffSize:
      return "ds64 RIFF size";
  }
  return {};
}

void RunRepairCommand(const std::string& path, const RepairOptions& options, RepairReport& report, Host& host) {
  report = RepairReport{};
  const auto refuse = [&](const std::string& why) { Failed(path, "repair", why, report, host); };
  const auto failed = [&](const std::string& what, std::error_code error) {
    Failed(path, what, error.message(), report, host);
  };

  // Everything is decided through a descriptor that cannot write.
  File reader;
  wav::FileStatus read;
  if (auto error = File::OpenIfRegular(path, reader, read)) {
    host.ShowMessage(NoInput(error));
    return;
  }
  std::string why;
  const std::optional<GivenFormat> given = FormatGiven(options, why);
  if (!why.empty()) return refuse(why);
  wav::FileStart start(reader, read.length);
  ChunkWalk walk;
  if (auto error = wav::WalkChunks(start, read.length, walk, wav::WalkUntil::kDataChunk)) {
    return failed("read", error);
  }
  if (auto error = RebuildHeader(start, read.length, given, walk, report.rebuilt, why)) return failed("read", error);
  if (!why.empty()) return refuse(why);
  // From here on the file is read as it will be once rebuilt.
  RebuiltFile file(start, report.rebuilt);
  if (const std::string layout = LayoutRefusal(walk); !layout.empty()) return refuse(layout);
  RightSizes right;
  if (auto error = Decide(file, read.length, walk, options, right)) return failed("read", error);
  report.dataOffset = walk.Data()->offset;
  report.dataSize = right.dataSize;
  report.riffSize = static_cast<std::uint64_t>(right.formEnd - kChunkHeaderSize);
  if (walk.form == wav::Form::kRiff && report.dataSize > kMaxSize32) {
    return refuse("its " + wav::DecimalText(report.dataSize) +
                  " bytes of data need RF64, as a RIFF size holds at most " + wav::DecimalText(kMaxSize32));
  }
  if (walk.form == wav::Form::kRiff && report.riffSize > kMaxSize32) {
    return refuse("its RIFF size of " + wav::DecimalText(report.riffSize) +
                  " needs RF64, as a RIFF size holds at most " + wav::DecimalText(kMaxSize32));
  }
  if (auto error = PlanWrites(file, walk, right, report.writes)) return failed("read", error);
  if ((report.rebuilt.empty() && report.writes.empty()) || options.dryRun) return;

  WriteRepair(path, reader, read, report, host);
}

}  // namespace commands
