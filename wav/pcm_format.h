// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "wav/wav_header.h"

namespace wav {

/// How PCM sound is laid out: the three choices, and the two header fields
/// that follow from them. The values are those of the file, which RIFF reads
/// as unsigned: 65,535 channels are 65,535 here, and -1 in the header record,
/// which keeps the same 16 bits as a signed number.
struct PcmFormat {
  std::uint16_t channels;       ///< interleaved channels per sample frame, 2 for stereo
  std::uint32_t sampleRate;     ///< sample frames per second, 44,100 for a CD
  std::uint16_t bitsPerSample;  ///< bits of one channel's sample: 8, 16, 24 or 32

  /// Bytes of one sample frame: every channel's sample. Wider than its
  /// 16-bit field, so that a format too large for it can be told.
  constexpr std::uint32_t BlockAlign() const { return std::uint32_t{channels} * bitsPerSample / 8; }
  /// Bytes of sound per second. Wider than its 32-bit field, likewise.
  constexpr std::uint64_t ByteRate() const { return std::uint64_t{sampleRate} * BlockAlign(); }
};

/// The largest block align and byte rate that their fields of 16 and 32 bits
/// hold, read as RIFF reads them: unsigned.
inline constexpr std::uint32_t kMaxBlockAlign = 0xFFFF;
inline constexpr std::uint64_t kMaxByteRate = 0xFFFF'FFFF;

/// The sample widths that a PCM header of 16 bytes describes without
/// padding: whole bytes, one to four of them.
constexpr bool IsPcmSampleWidth(std::uint64_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

/// Whether a header can carry the format as it is: at least one channel and
/// one frame a second, a sample width of IsPcmSampleWidth, and a block align
/// and byte rate that fit their fields.
constexpr bool FitsPcmHeader(const PcmFormat& format) {
  return format.channels >= 1 && format.sampleRate >= 1 && IsPcmSampleWidth(format.bitsPerSample) &&
         format.BlockAlign() <= kMaxBlockAlign && format.ByteRate() <= kMaxByteRate;
}

/// The format that the create command writes: 2 channels, 44,100 Hz, 16 bits.
inline constexpr PcmFormat kCreatedPcmFormat{2, 44'100, 16};
static_assert(FitsPcmHeader(kCreatedPcmFormat));

/// The header of a correct PCM WAV file in the format that carries
/// `dataSize` bytes of sound right after the header. The format's numbers go
/// into the signed fields with their bits unchanged; a format that does not
/// fit (FitsPcmHeader) gives a header whose derived fields are cut.
constexpr WavHeader PcmHeader(const PcmFormat& format, std::int32_t dataSize) {
  WavHeader header;
  header.ChunkID = {U'R', U'I', U'F', U'F'};
  header.ChunkSize =
      static_cast<std::int32_t>(CorrectSizesForLength(std::int64_t{dataSize} + std::int64_t{kHeaderSize}).chunkSize);
  header.Format = {U'W', U'A', U'V', U'E'};
  header.Subchunk1ID = {U'f', U'm', U't', U' '};
  header.Subchunk1Size = 16;
  header.AudioFormat = 1;
  header.NumChannels = static_cast<std::int16_t>(format.channels);
  header.SampleRate = static_cast<std::int32_t>(format.sampleRate);
  header.ByteRate = static_cast<std::int32_t>(static_cast<std::uint32_t>(format.ByteRate()));
  header.BlockAlign = static_cast<std::int16_t>(static_cast<std::uint16_t>(format.BlockAlign()));
  header.BitsPerSample = static_cast<std::int16_t>(format.bitsPerSample);
  header.Subchunk2ID = {U'd', U'a', U't', U'a'};
  header.Subchunk2Size = dataSize;
  return header;
}

}  // namespace wav
