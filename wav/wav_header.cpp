// SPDX-License-Identifier: MIT
#include "wav/wav_header.h"

#include "text/code_page.h"

namespace wav {
namespace {

// Places fields into the image one after the other, least significant byte
// first, so that the order below can be checked against the offset table.
class ImageWriter {
 public:
  explicit ImageWriter(HeaderImage& image) : image_(image) {}

  void Text(const FixedText4& text) {
    for (char32_t ch : text) image_[at_++] = CharToByte(ch);
  }
  void Int16(std::int16_t value) { Bytes(static_cast<std::uint16_t>(value), 2); }
  // The cast to unsigned keeps the bits, so a size of -1 goes out as FF FF FF FF, which the RF64
  // header needs in both of its 32-bit sizes.
  void Int32(std::int32_t value) { Bytes(static_cast<std::uint32_t>(value), 4); }

 private:
  // Shifts each byte down in turn and lets the cast drop the rest: 44100, or 0xAC44, in 4 bytes
  // gives 44 AC 00 00.
  void Bytes(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) image_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
  }

  HeaderImage& image_;
  std::size_t at_ = 0;
};

class ImageReader {
 public:
  explicit ImageReader(const HeaderImage& image) : image_(image) {}

  FixedText4 Text() {
    FixedText4 text;
    for (char32_t& ch : text) ch = ByteToChar(image_[at_++]);
    return text;
  }
  // Two's complement: the unsigned value converts to the signed one of the
  // same bits (well defined since C++20).
  std::int16_t Int16() { return static_cast<std::int16_t>(Bytes(2)); }
  std::int32_t Int32() { return static_cast<std::int32_t>(Bytes(4)); }

 private:
  std::uint32_t Bytes(int count) {
    std::uint32_t value = 0;
    // Widened to unsigned before the shift, so that a top byte of 0x80 or more, moved up by 24,
    // never passes through a signed int.
    for (int i = 0; i < count; ++i) value |= std::uint32_t{image_[at_++]} << (8 * i);
    return value;
  }

  const HeaderImage& image_;
  std::size_t at_ = 0;
};

}  // namespace

HeaderImage EncodeHeader(const WavHeader& header) {
  HeaderImage image{};
  ImageWriter out(image);
  out.Text(header.ChunkID);
  out.Int32(header.ChunkSize);
  out.Text(header.Format);
  out.Text(header.Subchunk1ID);
  out.Int32(header.Subchunk1Size);
  out.Int16(header.AudioFormat);
  out.Int16(header.NumChannels);
  out.Int32(header.SampleRate);
  out.Int32(header.ByteRate);
  out.Int16(header.BlockAlign);
  out.Int16(header.BitsPerSample);
  out.Text(header.Subchunk2ID);
  out.Int32(header.Subchunk2Size);
  return image;
}

// Reads the fields in the order and widths that EncodeHeader writes; a step out of place would
// give wrong values without an error.
WavHeader DecodeHeader(const HeaderImage& image) {
  ImageReader in(image);
  WavHeader header;
  header.ChunkID = in.Text();
  header.ChunkSize = in.Int32();
  header.Format = in.Text();
  header.Subchunk1ID = in.Text();
  header.Subchunk1Size = in.Int32();
  header.AudioFormat = in.Int16();
  header.NumChannels = in.Int16();
  header.SampleRate = in.Int32();
  header.ByteRate = in.Int32();
  header.BlockAlign = in.Int16();
  header.BitsPerSample = in.Int16();
  header.Subchunk2ID = in.Text();
  header.Subchunk2Size = in.Int32();
  return header;
}

}  // namespace wav
