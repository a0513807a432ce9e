// SPDX-License-Identifier: MIT
// Property: the walk over a file's chunks lists exactly the chunk headers
// that lie one after the other from offset 12, each where the one before it
// and its pad byte end, with the ids and sizes that the bytes spell there (a
// data size of 0xFFFFFFFF in RF64 and BW64 read from ds64); it stops for the
// reason it gives, never past where the form's size ends at a chunk's end;
// it reads the first fmt chunk's fields; and it calls the file canonical
// exactly when it is RIFF, the file's first 44 bytes keep the canonical
// layout and the form reaches the data. The input is the whole file, held
// in memory by a memfd; a walk of the same bytes through a pipe, as a
// stream, finds the same and counts their length.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "files/wav_file.h"
#include "fuzz/fuzz_check.h"
#include "wav/chunks.h"
#include "wav/wav_header.h"

namespace {

std::uint32_t Size32At(const std::uint8_t* data, std::int64_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{data[at + i]} << (8 * i);
  return value;
}

std::uint64_t Size64At(const std::uint8_t* data, std::int64_t at) {
  return Size32At(data, at) | std::uint64_t{Size32At(data, at + 4)} << 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One memory file for the whole run, as libFuzzer calls this again and
  // again in one process.
  static const int memory = ::memfd_create("chunk_walk_fuzz", MFD_CLOEXEC);
  const std::string path = fuzz::HeldInMemory(memory, data, size);

  wav::File file;
  wav::FileStatus status;
  FUZZ_CHECK(!wav::File::OpenForReading(path, file, status));
  const auto length = static_cast<std::int64_t>(size);
  FUZZ_CHECK(status.length == length);
  wav::ChunkWalk walk;
  FUZZ_CHECK(!wav::WalkChunks(file, length, walk));
  FUZZ_CHECK(walk.length == length);

  // The same bytes through a pipe, walked as they go by: the same walk, and
  // the length counted.
  const int pipe = fuzz::PipeHolding(data, size);
  {
    wav::File stream;
    wav::FileStatus piped;
    FUZZ_CHECK(!wav::File::OpenForStreaming("/proc/self/fd/" + std::to_string(pipe), stream, piped));
    FUZZ_CHECK(piped.fifo);
    wav::StreamReader reader(stream);
    wav::ChunkWalk streamed;
    std::int64_t counted = -1;
    FUZZ_CHECK(!wav::WalkStream(reader, streamed, counted));
    FUZZ_CHECK(counted == length);
    FUZZ_CHECK(streamed.chunks == walk.chunks && streamed.end == walk.end && streamed.format == walk.format &&
               streamed.trailingBytes == walk.trailingBytes && streamed.canonical == walk.canonical &&
               streamed.length == walk.length && streamed.DataPresent() == walk.DataPresent());
  }
  ::close(pipe);

  const auto id = [&](std::int64_t at, const char* text) {
    return at + 4 <= length && std::equal(data + at, data + at + 4, text);
  };
  const bool wave = id(8, "WAVE");
  const bool ds64Form = wave && (id(0, "RF64") || id(0, "BW64"));
  if (!wave || !(id(0, "RIFF") || ds64Form)) {
    FUZZ_CHECK(walk.end == wav::ChunkWalkEnd::kNotRiffWave);
    FUZZ_CHECK(walk.chunks.empty());
    FUZZ_CHECK(!walk.canonical);
    return 0;
  }

  // The ds64 chunk, whole at 12, carries the sizes that 0xFFFFFFFF stands for.
  const bool ds64 = ds64Form && id(12, "ds64") && length >= 44 && Size32At(data, 16) >= 28;
  FUZZ_CHECK(walk.ds64.has_value() == ds64);
  std::uint64_t formSize = Size32At(data, 4);
  if (ds64) {
    FUZZ_CHECK(walk.ds64->riffSize == Size64At(data, 20));
    FUZZ_CHECK(walk.ds64->dataSize == Size64At(data, 28));
    if (formSize == 0xFFFFFFFF) formSize = walk.ds64->riffSize;
  }
  FUZZ_CHECK(walk.formSize == formSize);

  FUZZ_CHECK(walk.chunks.size() <= wav::kMaxChunks);
  std::int64_t next = 12;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    const wav::Chunk& chunk = walk.chunks[i];
    FUZZ_CHECK(chunk.offset == next);
    FUZZ_CHECK(chunk.offset + 8 <= length);
    FUZZ_CHECK(std::equal(chunk.id.begin(), chunk.id.end(), data + chunk.offset));
    std::uint64_t chunkSize = Size32At(data, chunk.offset + 4);
    if (ds64 && chunkSize == 0xFFFFFFFF && id(chunk.offset, "data")) chunkSize = walk.ds64->dataSize;
    FUZZ_CHECK(chunk.size == chunkSize);
    FUZZ_CHECK(chunk.pastEnd == (chunkSize > static_cast<std::uint64_t>(length - chunk.offset - 8)));
    FUZZ_CHECK(!chunk.pastEnd || i + 1 == walk.chunks.size());
    // A form that ends where a chunk ends, with bytes after it, ends the walk.
    FUZZ_CHECK(i == 0 || chunk.offset != walk.FormEnd());
    if (!chunk.pastEnd) next = chunk.offset + 8 + static_cast<std::int64_t>(chunkSize + (chunkSize & 1U));
  }
  FUZZ_CHECK(walk.trailingBytes == (walk.end == wav::ChunkWalkEnd::kFormEnd ? length - next : 0));
  switch (walk.end) {
    case wav::ChunkWalkEnd::kEndOfFile:
      FUZZ_CHECK(next >= length);
      FUZZ_CHECK(next <= length + 1);
      break;
    case wav::ChunkWalkEnd::kFormEnd:
      FUZZ_CHECK(!walk.chunks.empty() && next == walk.FormEnd() && next < length);
      break;
    case wav::ChunkWalkEnd::kPastEnd:
      FUZZ_CHECK(!walk.chunks.empty() && walk.chunks.back().pastEnd);
      break;
    case wav::ChunkWalkEnd::kCutHeader:
      FUZZ_CHECK(next < length && length - next < 8);
      break;
    case wav::ChunkWalkEnd::kChunkLimit:
      FUZZ_CHECK(walk.chunks.size() == wav::kMaxChunks && next < length);
      break;
    case wav::ChunkWalkEnd::kNotRiffWave:
    case wav::ChunkWalkEnd::kData:
      FUZZ_CHECK(false);
  }

  // The first fmt chunk of 16 bytes or more gives the format, as its bytes
  // spell it.
  const auto fmt = std::find_if(walk.chunks.begin(), walk.chunks.end(),
                                [](const wav::Chunk& chunk) { return chunk.id == wav::kFmtId; });
  const bool readable = fmt != walk.chunks.end() && fmt->size >= 16 && fmt->offset + 24 <= length;
  FUZZ_CHECK(walk.format.has_value() == readable);
  if (readable) {
    const std::uint8_t* bytes = data + fmt->offset + 8;
    FUZZ_CHECK(walk.format->audioFormat == (bytes[0] | bytes[1] << 8));
    FUZZ_CHECK(walk.format->blockAlign == (bytes[12] | bytes[13] << 8));
    FUZZ_CHECK(walk.format->sampleRate == Size32At(bytes, 4));
  }

  wav::HeaderImage image{};
  std::copy_n(data, std::min(size, image.size()), image.begin());
  const bool canonical =
      id(0, "RIFF") && size >= image.size() && wav::CanonicalLayoutDeparture(wav::DecodeHeader(image)).empty();
  FUZZ_CHECK(walk.canonical == (canonical && walk.chunks.size() >= 2));
  return 0;
}
