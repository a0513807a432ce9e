// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "wav/wav_header.h"

namespace wav {

/// How PCM sound is laid out: the three choices, and the two header fields
/// that follow from them.
struct PcmFormat {
  std::int16_t channels;       ///< interleaved channels per sample frame
  std::int32_t sampleRate;     ///< sample frames per second
  std::int16_t bitsPerSample;  ///< bits of one channel's sample

  /// Bytes of one sample frame: every channel's sample.
  constexpr std::int16_t BlockAlign() const { return static_cast<std::int16_t>(channels * bitsPerSample / 8); }
  /// Bytes of sound per second.
  constexpr std::int32_t ByteRate() const { return sampleRate * BlockAlign(); }
};

/// The format that the create command writes: 2 channels, 44,100 Hz, 16 bits.
inline constexpr PcmFormat kCreatedPcmFormat{2, 44'100, 16};

/// The header of a correct PCM WAV file in the format that carries
/// `dataSize` bytes of sound right after the header.
constexpr WavHeader PcmHeader(const PcmFormat& format, std::int32_t dataSize) {
  WavHeader header;
  header.ChunkID = {U'R', U'I', U'F', U'F'};
  header.ChunkSize = dataSize + static_cast<std::int32_t>(kHeaderSize) - 8;
  header.Format = {U'W', U'A', U'V', U'E'};
  header.Subchunk1ID = {U'f', U'm', U't', U' '};
  header.Subchunk1Size = 16;
  header.AudioFormat = 1;
  header.NumChannels = format.channels;
  header.SampleRate = format.sampleRate;
  header.ByteRate = format.ByteRate();
  header.BlockAlign = format.BlockAlign();
  header.BitsPerSample = format.bitsPerSample;
  header.Subchunk2ID = {U'd', U'a', U't', U'a'};
  header.Subchunk2Size = dataSize;
  return header;
}

}  // namespace wav
