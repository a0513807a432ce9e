// SPDX-License-Identifier: MIT
#include "wav/float_header.h"

#include <algorithm>
#include <span>

#include "wav/little_endian.h"

namespace wav {
namespace {

// The image of a header with the fmt chunk's extra size and the fact chunk
// put in before the data chunk's header, the last 8 bytes of `plain`.
std::vector<std::uint8_t> WithFact(std::span<const std::uint8_t> plain, std::uint32_t frames) {
  constexpr std::uint8_t kFactId[] = {'f', 'a', 'c', 't'};
  constexpr std::size_t kDataHeader = 8;
  const std::size_t fmtEnd = plain.size() - kDataHeader;
  std::vector<std::uint8_t> image(plain.size() + 2 + kFactChunkBytes);
  const std::span<std::uint8_t> bytes(image);
  std::copy_n(plain.begin(), fmtEnd, bytes.begin());
  // The extra size: no bytes follow the 16 of PCM.
  PutLittleEndian(bytes, fmtEnd, 0, 2);
  const std::size_t fact = fmtEnd + 2;
  std::copy(std::begin(kFactId), std::end(kFactId), bytes.begin() + static_cast<std::ptrdiff_t>(fact));
  PutLittleEndian(bytes, fact + 4, 4, 4);
  PutLittleEndian(bytes, fact + 8, frames, 4);
  std::copy(plain.end() - kDataHeader, plain.end(), bytes.end() - kDataHeader);
  return image;
}

}  // namespace

std::vector<std::uint8_t> EncodeFloatHeader(const WavHeader& header, std::uint32_t frames) {
  return WithFact(EncodeHeader(header), frames);
}

std::vector<std::uint8_t> EncodeRf64FloatHeader(const WavHeader& header, const Ds64& sizes) {
  return WithFact(EncodeRf64Header(header, sizes), kFactInDs64);
}

}  // namespace wav
