// SPDX-License-Identifier: MIT
#include "wav/rf64_header.h"

#include <algorithm>
#include <span>

#include "wav/little_endian.h"

namespace wav {

Rf64HeaderImage EncodeRf64Header(const WavHeader& header, const Ds64& sizes) {
  constexpr std::size_t kFormHeaderSize = 12;
  constexpr ChunkId kDs64Id{'d', 's', '6', '4'};
  // Where the ds64 chunk's data starts, and a field's place in it.
  constexpr std::size_t kDs64Data = kFormHeaderSize + 8;
  constexpr auto at = [](std::int64_t field) { return kDs64Data + static_cast<std::size_t>(field); };

  const HeaderImage fields = EncodeHeader(header);
  Rf64HeaderImage image{};
  const std::span<std::uint8_t> bytes(image);
  std::copy_n(fields.begin(), kFormHeaderSize, bytes.begin());
  std::copy(kDs64Id.begin(), kDs64Id.end(), bytes.begin() + kFormHeaderSize);
  PutLittleEndian(bytes, kFormHeaderSize + 4, kDs64MinSize, 4);
  PutLittleEndian(bytes, at(kDs64RiffSizeAt), sizes.riffSize, 8);
  PutLittleEndian(bytes, at(kDs64DataSizeAt), sizes.dataSize, 8);
  PutLittleEndian(bytes, at(kDs64SampleCountAt), sizes.sampleCount, 8);
  // The table of other chunks' sizes has no entry: its length stays 0.
  std::copy(fields.begin() + kFormHeaderSize, fields.end(), bytes.begin() + kDs64Data + kDs64MinSize);
  return image;
}

}  // namespace wav
