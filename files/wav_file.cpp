// SPDX-License-Identifier: MIT
#include "files/wav_file.h"

#include <algorithm>

namespace wav {

// Writes a header in place and serves the chunk walk's reads at given offsets, from a file or a
// stream. Both readers keep the first 4096 bytes; past them FileStart goes back to the file, while
// StreamReader can only read on. Without an error, a count in got below the bytes asked for means
// that the input ended.
std::error_code WriteHeader(File& file, const WavHeader& header) {
  const HeaderImage image = EncodeHeader(header);
  return file.WriteAt(0, image);
}

std::error_code FileStart::ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) {
  if (!loaded_) {
    // As much as the file holds, so that one call reads it: asked for more,
    // the read would need a second call to find the end. A header's worth at
    // least, for the files of /proc and /sys, whose length reads as 0.
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(length_, static_cast<std::int64_t>(kHeaderSize), kFileStartSize));
    if (auto error = file_.ReadAt(0, std::span(start_).first(count), have_)) return error;
    loaded_ = true;
    // A read shorter than asked also means the whole file is held, even where length_ promised
    // more.
    whole_ = length_ <= static_cast<std::int64_t>(kFileStartSize) || have_ < count;
  }
  const auto have = static_cast<std::int64_t>(have_);
  const auto wanted = static_cast<std::int64_t>(bytes.size());
  if (offset + wanted <= have || whole_) {
    // With 100 bytes held, 8 wanted at 96 get 4, and an offset of 101 gets 0.
    const std::int64_t from = std::min(offset, have);
    got = static_cast<std::size_t>(std::min(wanted, have - from));
    std::copy_n(start_.begin() + from, got, bytes.begin());
    return {};
  }
  return file_.ReadAt(offset, bytes, got);
}

std::error_code StreamReader::Fill(std::size_t count) {
  std::size_t got = 0;
  if (position_ < static_cast<std::int64_t>(start_.size())) {
    // The start is kept.
    const auto at = static_cast<std::size_t>(position_);
    // Stops at the start's end: at position 4000, a count of 500 asks for 96, so callers loop.
    if (auto error = stream_.Read(std::span(start_).subspan(at, std::min(count, start_.size() - at)), got)) {
      return error;
    }
  } else {
    std::array<std::uint8_t, 16384> skipped{};
    if (auto error = stream_.Read(std::span(skipped).first(std::min(count, skipped.size())), got)) return error;
  }
  // Callers ask for at least one byte, so 0 read is the end and not an empty request.
  if (got == 0) ended_ = true;
  position_ += static_cast<std::int64_t>(got);
  return {};
}

std::error_code StreamReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes, std::size_t& got) {
  got = 0;
  while (got < bytes.size()) {
    const std::int64_t at = offset + static_cast<std::int64_t>(got);
    const std::int64_t kept = std::min(position_, static_cast<std::int64_t>(start_.size()));
    if (at < kept) {
      const auto count = std::min(bytes.size() - got, static_cast<std::size_t>(kept - at));
      std::copy_n(start_.begin() + at, count, bytes.begin() + static_cast<std::ptrdiff_t>(got));
      got += count;
      continue;
    }
    // Bytes past the start are gone once read: with position_ at 10000, 12 bytes wanted at 4090
    // copy 6, then fail here with got at 6.
    if (at < position_) return {ESPIPE, std::system_category()};
    if (ended_) break;
    // Skip on to the offset, or fill the start, which is kept.
    const auto startSize = static_cast<std::int64_t>(start_.size());
    // Even a read right at position_ fills the start first, as bytes read straight into the
    // caller's buffer would be missing from it later.
    if (at > position_ || position_ < startSize) {
      if (auto error = Fill(static_cast<std::size_t>(at > position_ ? at - position_ : startSize - position_))) {
        return error;
      }
      continue;
    }
    std::size_t read = 0;
    if (auto error = stream_.Read(bytes.subspan(got), read)) return error;
    if (read < bytes.size() - got) ended_ = true;
    position_ += static_cast<std::int64_t>(read);
    got += read;
  }
  return {};
}

std::error_code StreamReader::Drain(std::int64_t& length) {
  // Fill caps each step at its own buffer, whatever the count. On an error, length is left unset.
  while (!ended_) {
    if (auto error = Fill(std::size_t{1} << 20)) return error;
  }
  length = position_;
  return {};
}

std::error_code WalkChunks(const File& file, std::int64_t length, ChunkWalk& walk, WalkUntil until) {
  FileStart start(file, length);
  return WalkChunks(start, length, walk, until);
}

}  // namespace wav
