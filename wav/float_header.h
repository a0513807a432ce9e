// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wav/chunks.h"
#include "wav/pcm_format.h"
#include "wav/rf64_header.h"
#include "wav/wav_header.h"

// The header of 32-bit IEEE float sound as sox writes it: the 44-byte
// header's fields with a "fmt " of 18 bytes (format 3 and an extra size of
// 0 after the 16 of PCM) and a "fact" chunk, which holds the count of
// frames, between it and the data:
//
//   offset  0  "RIFF", the file's length - 8, "WAVE"
//   offset 12  "fmt ", 18, the 16 bytes of the format, extra size 0 (2 bytes)
//   offset 38  "fact", 4, the frames
//   offset 50  "data", the sound's length
//   offset 58  the sound
//
// Its RF64 form has the ds64 chunk after the first 12 bytes, as for PCM
// (wav/rf64_header.h), the sound at 94, and 0xFFFFFFFF in the three 32-bit
// sizes, the fact's count among them: ds64 holds all three. A stream's
// header, whose length is not known, says 0xFFFFFFFF in the two sizes and 0
// frames, until it is known.
namespace wav {

/// The bytes of the two float headers.
inline constexpr std::size_t kFloatHeaderSize = kHeaderSize + 2 + kFactChunkBytes;
inline constexpr std::size_t kRf64FloatHeaderSize = kRf64HeaderSize + 2 + kFactChunkBytes;
static_assert(kFloatHeaderSize == 58 && kRf64FloatHeaderSize == 94);

/// The fact chunk's count in RF64, whose ds64 holds it.
inline constexpr std::uint32_t kFactInDs64 = 0xFFFF'FFFF;
/// The fact chunk's count of a stream's header until the stream has ended:
/// 0, which readers pass over for the data's own size (ffprobe, sox and
/// libsndfile do), where 0xFFFFFFFF would be taken for 2^32 - 1 frames.
inline constexpr std::uint32_t kFactUnknown = 0;

/// The float header: the image of the 13 fields of `header` (PcmHeader of a
/// float format: fmt size 18, format 3), with the extra size and a fact
/// chunk of `frames` after its fmt chunk.
std::vector<std::uint8_t> EncodeFloatHeader(const WavHeader& header, std::uint32_t frames);

/// Its RF64 form, with the ds64 chunk of `sizes` (Rf64Sizes of the float
/// format) and kFactInDs64 as the fact's count; `header` is Rf64PcmHeader's.
std::vector<std::uint8_t> EncodeRf64FloatHeader(const WavHeader& header, const Ds64& sizes);

}  // namespace wav
