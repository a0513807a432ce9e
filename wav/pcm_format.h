// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "wav/wav_header.h"

namespace wav {

/// How the samples of a created file's sound are coded: integers, as the
/// 44-byte header says (format 1), or 32-bit IEEE float (format 3), whose
/// header is sox's: a "fmt " of 18 bytes and a "fact" chunk.
enum class SampleCoding : std::uint8_t { kPcm, kFloat };

/// How PCM sound is laid out: the three choices and the coding, and the two
/// header fields that follow from them. The values are those of the file, which RIFF reads
/// as unsigned: 65,535 channels are 65,535 here, and -1 in the header record,
/// which keeps the same 16 bits as a signed number.
struct PcmFormat {
  std::uint16_t channels;                    ///< interleaved channels per sample frame, 2 for stereo
  std::uint32_t sampleRate;                  ///< sample frames per second, 44,100 for a CD
  std::uint16_t bitsPerSample;               ///< bits of one channel's sample: 8, 16, 24 or 32; 32 for float
  SampleCoding coding = SampleCoding::kPcm;  ///< integer samples, or IEEE float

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

/// The one sample width of float sound that a created header describes.
inline constexpr std::uint16_t kFloatSampleWidth = 32;

/// Whether a header can carry the format as it is: at least one channel and
/// one frame a second, a sample width of IsPcmSampleWidth (32 for float), and
/// a block align and byte rate that fit their fields.
constexpr bool FitsPcmHeader(const PcmFormat& format) {
  const bool width = format.coding == SampleCoding::kFloat ? format.bitsPerSample == kFloatSampleWidth
                                                           : IsPcmSampleWidth(format.bitsPerSample);
  return format.channels >= 1 && format.sampleRate >= 1 && width && format.BlockAlign() <= kMaxBlockAlign &&
         format.ByteRate() <= kMaxByteRate;
}

/// The bytes of a float header's "fmt " chunk: the 16 of PCM and an extra
/// size of 0; and of its "fact" chunk, header included, which holds the
/// count of frames.
inline constexpr std::int32_t kFloatFmtSize = 18;
inline constexpr std::size_t kFactChunkBytes = 12;

/// The bytes of the header that heads sound in the format: 44 for PCM, 58
/// for float (the 2 bytes of the extra size and the fact chunk more).
constexpr std::size_t CreatedHeaderSize(const PcmFormat& format) {
  return format.coding == SampleCoding::kFloat ? kHeaderSize + 2 + kFactChunkBytes : kHeaderSize;
}

/// The format that the create command writes: 2 channels, 44,100 Hz, 16 bits.
inline constexpr PcmFormat kCreatedPcmFormat{2, 44'100, 16};
static_assert(FitsPcmHeader(kCreatedPcmFormat));

/// The 13 fields of the header of a correct WAV file in the format that
/// carries `dataSize` bytes of sound right after the header (of
/// CreatedHeaderSize bytes). For float, the fmt size is 18 and the format
/// code 3, and the RIFF size counts the fact chunk too, which the fields do
/// not hold. The format's numbers go into the signed fields with their bits
/// unchanged; a format that does not fit (FitsPcmHeader) gives a header
/// whose derived fields are cut.
constexpr WavHeader PcmHeader(const PcmFormat& format, std::int32_t dataSize) {
  const bool isFloat = format.coding == SampleCoding::kFloat;
  WavHeader header;
  header.ChunkID = {U'R', U'I', U'F', U'F'};
  header.ChunkSize = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(std::int64_t{dataSize} + static_cast<std::int64_t>(CreatedHeaderSize(format)) - 8));
  header.Format = {U'W', U'A', U'V', U'E'};
  header.Subchunk1ID = {U'f', U'm', U't', U' '};
  header.Subchunk1Size = isFloat ? kFloatFmtSize : 16;
  header.AudioFormat = isFloat ? 3 : 1;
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
