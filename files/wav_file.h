// SPDX-License-Identifier: MIT
#pragma once

// A WAV form on an open file: the 44-byte header read and written in place,
// and the byte readers over a file or a stream that the chunk walk reads
// through. The format itself (wav/) knows no file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "files/file.h"
#include "wav/chunks.h"
#include "wav/wav_header.h"

namespace wav {

/// Writes the header image over bytes 0 to 43 of a file open for writing;
/// no other byte is touched.
std::error_code WriteHeader(File& file, const WavHeader& header);

/// How much of a file's start one read takes: the header, and the chunk
/// headers of the layouts that writers use, so that most files are walked
/// without another read.
inline constexpr std::size_t kFileStartSize = 4096;

/// A file of `length` bytes whose start is read once, in one call, and
/// kept; reads beyond it go to the file.
class FileStart final : public ByteReader {
 public:
  FileStart(const File& file, std::int64_t length) : file_(file), length_(length) {}
  std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) override;

 private:
  const File& file_;
  std::int64_t length_;
  std::array<std::uint8_t, kFileStartSize> start_{};
  std::size_t have_ = 0;
  bool loaded_ = false;
  bool whole_ = false;  ///< the start holds the whole file
};

/// A stream (a pipe, a FIFO) read once, from its start to its end: its start
/// is kept, and it is read on only forward; the bytes that a read skips are
/// counted, not kept.
class StreamReader final : public StreamByteReader {
 public:
  explicit StreamReader(const File& stream) : stream_(stream) {}
  /// Serves a read within the kept start, or one at or after the bytes
  /// read so far; another fails with ESPIPE.
  std::error_code ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) override;
  std::error_code Drain(std::int64_t& length) override;

 private:
  std::error_code Fill(std::size_t count);

  const File& stream_;
  std::array<std::uint8_t, kFileStartSize> start_{};
  std::int64_t position_ = 0;  ///< bytes read from the stream so far
  bool ended_ = false;
};

/// WalkChunks over the file, through a FileStart.
std::error_code WalkChunks(const File& file, std::int64_t length, ChunkWalk& walk,
                           WalkUntil until = WalkUntil::kFormEnd);

}  // namespace wav
