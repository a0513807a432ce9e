// SPDX-License-Identifier: MIT
// Property: a record made into its 13 texts and read back is the same record,
// for every record whose id characters are Unicode scalar values (up to
// U+10FFFF, no surrogate halves). The texts are UTF-8, which has no form for
// any other char32_t value: such a character comes back as U+FFFD in its own
// place, and every other field and character comes back unchanged. Reading
// the texts never refuses, and the texts of the record read back are the
// texts it was read from.
#include "fuzz/fuzz_check.h"
#include "wav/header_fields.h"
#include "wav/wav_header.h"

namespace {

bool IsScalarValue(char32_t ch) { return ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF); }

wav::FixedText4 TakeId(fuzz::ByteSource& in) {
  wav::FixedText4 id;
  for (char32_t& ch : id) ch = in.Take(4);
  return id;
}

std::int16_t TakeInt16(fuzz::ByteSource& in) { return static_cast<std::int16_t>(in.Take(2)); }
std::int32_t TakeInt32(fuzz::ByteSource& in) { return static_cast<std::int32_t>(in.Take(4)); }

// What the texts can carry of an id: its characters, each one that UTF-8 has
// no form for replaced.
wav::FixedText4 Carried(wav::FixedText4 id) {
  for (char32_t& ch : id) {
    if (!IsScalarValue(ch)) ch = 0xFFFD;
  }
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteSource in({data, size});
  wav::WavHeader header;
  header.ChunkID = TakeId(in);
  header.ChunkSize = TakeInt32(in);
  header.Format = TakeId(in);
  header.Subchunk1ID = TakeId(in);
  header.Subchunk1Size = TakeInt32(in);
  header.AudioFormat = TakeInt16(in);
  header.NumChannels = TakeInt16(in);
  header.SampleRate = TakeInt32(in);
  header.ByteRate = TakeInt32(in);
  header.BlockAlign = TakeInt16(in);
  header.BitsPerSample = TakeInt16(in);
  header.Subchunk2ID = TakeId(in);
  header.Subchunk2Size = TakeInt32(in);

  wav::WavHeader expected = header;
  expected.ChunkID = Carried(header.ChunkID);
  expected.Format = Carried(header.Format);
  expected.Subchunk1ID = Carried(header.Subchunk1ID);
  expected.Subchunk2ID = Carried(header.Subchunk2ID);

  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(header, fields);
  const wav::HeaderFromFieldsResult back = wav::HeaderFromFields(fields);
  FUZZ_CHECK(back.header.has_value());
  FUZZ_CHECK(back.error.empty());
  FUZZ_CHECK(*back.header == expected);

  wav::HeaderFieldSet again;
  wav::FieldsFromHeader(*back.header, again);
  FUZZ_CHECK(again == fields);
  return 0;
}
