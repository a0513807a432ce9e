// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wav/chunks.h"
#include "wav/pcm_format.h"
#include "wav/wav_header.h"

// The header of PCM sound too long for the 44-byte header's 32-bit sizes:
// RF64 (EBU Tech 3306), as ffmpeg's -rf64 writes it. Its 32-bit fields are
// those of the 44-byte header, with "RF64" for "RIFF" and 0xFFFFFFFF in both
// sizes, and a "ds64" chunk after the first 12 bytes carries the real sizes
// in 64 bits:
//
//   offset  0  "RF64", 0xFFFFFFFF, "WAVE"
//   offset 12  "ds64", 28: RIFF size (8 bytes), data size (8), sample
//              count (8, frames), table length (4, 0)
//   offset 48  "fmt ", 16, and the 16 bytes of the PCM format
//   offset 72  "data", 0xFFFFFFFF
//   offset 80  the sound
namespace wav {

/// The longest sound that the 44-byte header counts, its sizes read as RIFF
/// reads them, unsigned: the RIFF size, the sound's length + 36, is then
/// 0xFFFFFFFF.
inline constexpr std::int64_t kMaxRiffDataSize = 4'294'967'259;

/// The bytes of the RF64 header of PCM sound: the 44 bytes of the 32-bit
/// fields and a ds64 chunk of 28 bytes with its own 8.
inline constexpr std::size_t kRf64HeaderSize = kHeaderSize + 8 + kDs64MinSize;
using Rf64HeaderImage = std::array<std::uint8_t, kRf64HeaderSize>;

/// The 32-bit fields of the RF64 header of PCM sound in the format: the 44-byte
/// header's, with "RF64" and sizes of 0xFFFFFFFF (-1 as the record reads them).
constexpr WavHeader Rf64PcmHeader(const PcmFormat& format) {
  WavHeader header = PcmHeader(format, -1);
  header.ChunkID = {U'R', U'F', U'6', U'4'};
  header.ChunkSize = -1;
  return header;
}

/// The sizes of a ds64 chunk for `dataSize` bytes of sound in the format
/// right after its RF64 header (80 bytes for PCM, 94 for float, whose fact
/// chunk is 14 bytes more): the RIFF size counts all but the form's first 8
/// bytes, and the sample count is the whole frames.
constexpr Ds64 Rf64Sizes(const PcmFormat& format, std::uint64_t dataSize) {
  const std::uint64_t headerSize = kRf64HeaderSize + CreatedHeaderSize(format) - kHeaderSize;
  return {12, dataSize + headerSize - 8, dataSize, dataSize / format.BlockAlign()};
}

/// The RF64 header: the image of the 32-bit fields of `header`, with the ds64
/// chunk of `sizes` after its first 12 bytes.
Rf64HeaderImage EncodeRf64Header(const WavHeader& header, const Ds64& sizes);

}  // namespace wav
