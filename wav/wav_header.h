// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace wav {

/// Exactly four characters, any of them, NUL included; one byte each on disk.
using FixedText4 = std::array<char32_t, 4>;

/// The canonical 44-byte header of a RIFF WAVE file holding PCM sound. It
/// holds whatever it is given: nothing here checks that the values make a
/// valid header. Numbers are signed, also where RIFF calls them unsigned.
struct WavHeader {
  FixedText4 ChunkID{};            ///< offset  0: RIFF chunk id, "RIFF"
  std::int32_t ChunkSize = 0;      ///< offset  4: RIFF chunk size, the file's length minus 8
  FixedText4 Format{};             ///< offset  8: RIFF form type, "WAVE"
  FixedText4 Subchunk1ID{};        ///< offset 12: format chunk id, "fmt " (ends in a space)
  std::int32_t Subchunk1Size = 0;  ///< offset 16: format chunk size, 16 for PCM
  std::int16_t AudioFormat = 0;    ///< offset 20: format code, 1 for PCM
  std::int16_t NumChannels = 0;    ///< offset 22: number of channels
  std::int32_t SampleRate = 0;     ///< offset 24: sample frames per second
  std::int32_t ByteRate = 0;       ///< offset 28: bytes of sound per second, SampleRate x BlockAlign
  std::int16_t BlockAlign = 0;     ///< offset 32: bytes per sample frame, NumChannels x BitsPerSample / 8
  std::int16_t BitsPerSample = 0;  ///< offset 34: bits per sample
  FixedText4 Subchunk2ID{};        ///< offset 36: data chunk id, "data"
  std::int32_t Subchunk2Size = 0;  ///< offset 40: data chunk size, the sound bytes after the header

  friend bool operator==(const WavHeader&, const WavHeader&) = default;
};

inline constexpr std::size_t kHeaderSize = 44;

/// The on-disk form of a WavHeader: its 13 fields in order, little-endian,
/// with no gaps.
using HeaderImage = std::array<std::uint8_t, kHeaderSize>;

/// The two sizes of a correct 44-byte header on a file of `fileLength`
/// bytes: the RIFF chunk counts all but its own id and size, the data all
/// but the header.
struct CorrectSizes {
  std::int64_t chunkSize = 0;  ///< fileLength - 8
  std::int64_t dataSize = 0;   ///< fileLength - 44
};
constexpr CorrectSizes CorrectSizesForLength(std::int64_t fileLength) {
  return {fileLength - 8, fileLength - static_cast<std::int64_t>(kHeaderSize)};
}

HeaderImage EncodeHeader(const WavHeader& header);
WavHeader DecodeHeader(const HeaderImage& image);

}  // namespace wav
