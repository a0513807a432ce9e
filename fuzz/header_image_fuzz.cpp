// SPDX-License-Identifier: MIT
// Property: every 44-byte header image decodes to a record that encodes back
// to the same 44 bytes, also on the road that the two commands take between
// them (record, its 13 texts, the record read back from the texts). The image
// is the input's first 44 bytes, filled up with zeros as ReadHeader does for a
// shorter file.
#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "wav/header_fields.h"
#include "wav/wav_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wav::HeaderImage image{};
  std::copy_n(data, std::min(size, image.size()), image.begin());

  const wav::WavHeader header = wav::DecodeHeader(image);
  FUZZ_CHECK(wav::EncodeHeader(header) == image);

  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(header, fields);
  const wav::HeaderFromFieldsResult back = wav::HeaderFromFields(fields);
  FUZZ_CHECK(back.header.has_value());
  FUZZ_CHECK(*back.header == header);
  FUZZ_CHECK(wav::EncodeHeader(*back.header) == image);
  return 0;
}
