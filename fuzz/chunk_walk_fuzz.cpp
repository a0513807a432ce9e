// SPDX-License-Identifier: MIT
// Property: the walk over a file's chunks lists exactly the chunk headers
// that lie one after the other from offset 12, each where the one before it
// and its pad byte end, with the ids and sizes that the bytes spell there; it
// stops for the reason it gives; and it calls the file canonical exactly
// when the file's first 44 bytes, read as a header, keep the canonical
// layout. The input is the whole file, held in memory by a memfd.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz/fuzz_check.h"
#include "wav/chunks.h"
#include "wav/wav_header.h"

namespace {

std::uint32_t Size32At(const std::uint8_t* data, std::int64_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{data[at + i]} << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One memory file for the whole run, as libFuzzer calls this again and
  // again in one process.
  static const int memory = ::memfd_create("chunk_walk_fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(memory >= 0);
  FUZZ_CHECK(::ftruncate(memory, 0) == 0);
  FUZZ_CHECK(size == 0 || ::pwrite(memory, data, size, 0) == static_cast<ssize_t>(size));

  wav::File file;
  wav::FileStatus status;
  FUZZ_CHECK(!wav::File::OpenForReading("/proc/self/fd/" + std::to_string(memory), file, status));
  const auto length = static_cast<std::int64_t>(size);
  FUZZ_CHECK(status.length == length);
  wav::ChunkWalk walk;
  FUZZ_CHECK(!wav::WalkChunks(file, length, walk));

  const bool riffWave = size >= 12 && std::equal(data, data + 4, "RIFF") && std::equal(data + 8, data + 12, "WAVE");
  if (!riffWave) {
    FUZZ_CHECK(walk.end == wav::ChunkWalkEnd::kNotRiffWave);
    FUZZ_CHECK(walk.chunks.empty());
    FUZZ_CHECK(!walk.canonical);
    return 0;
  }

  FUZZ_CHECK(walk.chunks.size() <= wav::kMaxChunks);
  std::int64_t next = 12;
  for (std::size_t i = 0; i < walk.chunks.size(); ++i) {
    const wav::Chunk& chunk = walk.chunks[i];
    FUZZ_CHECK(chunk.offset == next);
    FUZZ_CHECK(chunk.offset + 8 <= length);
    FUZZ_CHECK(std::equal(chunk.id.begin(), chunk.id.end(), data + chunk.offset));
    FUZZ_CHECK(chunk.size == Size32At(data, chunk.offset + 4));
    FUZZ_CHECK(chunk.pastEnd == (chunk.offset + 8 + chunk.size > length));
    FUZZ_CHECK(!chunk.pastEnd || i + 1 == walk.chunks.size());
    next = chunk.offset + 8 + chunk.size + (chunk.size & 1U);
  }
  switch (walk.end) {
    case wav::ChunkWalkEnd::kEndOfFile:
      FUZZ_CHECK(next >= length);
      FUZZ_CHECK(next <= length + 1);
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
      FUZZ_CHECK(false);
  }

  wav::HeaderImage image{};
  std::copy_n(data, std::min(size, image.size()), image.begin());
  const bool canonical = size >= image.size() && wav::CanonicalLayoutDeparture(wav::DecodeHeader(image)).empty();
  FUZZ_CHECK(walk.canonical == canonical);
  return 0;
}
