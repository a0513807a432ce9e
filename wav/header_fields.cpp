// SPDX-License-Identifier: MIT
#include "wav/header_fields.h"

#include <limits>

#include "text/code_page.h"

namespace wav {

// Turns a WAV header record into 13 editable texts and back. The way out cannot be refused; the
// way back reads the texts from top to bottom through a FieldReader, which keeps the first failure
// and lets the reading go on, so the outcome is decided once, at the end. This table ties each
// caption to its text by member pointer, and the error message finds the caption of a refused text
// in it.
const std::array<HeaderRow, 13> kHeaderRows = {{
    {"ID", &HeaderFieldSet::TID},
    {"Chunk Size  FL -8", &HeaderFieldSet::TCS},
    {"Format", &HeaderFieldSet::TFMT},
    {"fmt", &HeaderFieldSet::TWAV},
    {"16 for PCM", &HeaderFieldSet::TPCM},
    {"PCM = 1", &HeaderFieldSet::TPC},
    {"Channels", &HeaderFieldSet::TCH},
    {"Sample Rate", &HeaderFieldSet::TR},
    {"Byte Rate", &HeaderFieldSet::TB},
    {"Block Align", &HeaderFieldSet::TBL},
    {"Bits per sample", &HeaderFieldSet::TBS},
    {"Data", &HeaderFieldSet::TD},
    {"Data Size", &HeaderFieldSet::TS},
}};

namespace {

// Takes one character off the front of the text for each of the four places, so "ab" gives 'a',
// 'b' and two spaces, and what follows a fourth character is dropped. No text is refused here.
FixedText4 IdOf(std::string_view text) {
  FixedText4 id;
  for (char32_t& ch : id) ch = text.empty() ? U' ' : PopUtf8(text);
  return id;
}

// Reads the texts of the rows in order and remembers the first that fails.
class FieldReader {
 public:
  // Holds a reference, not a copy: the field set must outlive the reader.
  explicit FieldReader(const HeaderFieldSet& fields) : fields_(fields) {}

  FixedText4 Id(std::string HeaderFieldSet::*text) { return IdOf(fields_.*text); }

  // Int sets both the range that is accepted and the range that the error message names. A refused
  // text gives 0, which means nothing until Error() is found empty.
  template <typename Int>
  Int Number(std::string HeaderFieldSet::*text) {
    const std::string& digits = fields_.*text;
    Int value = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Both tests are needed: "" and "40000" as a 16-bit number fail by status, while "16x" parses
    // as 16 and is caught by the end falling short. Leading spaces and a '+' are refused too, as
    // from_chars takes neither.
    if (status != std::errc() || end != digits.data() + digits.size()) {
      Refuse<Int>(text);
      return 0;
    }
    return value;
  }

  const std::string& Error() const { return error_; }

 private:
  template <typename Int>
  void Refuse(std::string HeaderFieldSet::*text) {
    // Later failures are passed over, so the user is told of the topmost bad row.
    if (!error_.empty()) return;
    const char* caption = "";
    for (const HeaderRow& row : kHeaderRows) {
      if (row.text == text) caption = row.caption;
    }
    error_ = std::string("The field \"") + caption + "\" holds \"" + fields_.*text +
             "\", which is not a whole number from " + DecimalText(std::numeric_limits<Int>::min()) + " to " +
             DecimalText(std::numeric_limits<Int>::max()) + ".";
  }

  const HeaderFieldSet& fields_;
  std::string error_;
};

}  // namespace

std::string IdText(const FixedText4& id) {
  std::string text;
  for (char32_t ch : id) AppendUtf8(text, ch);
  return text;
}

void FieldsFromHeader(const WavHeader& header, HeaderFieldSet& fields) {
  fields.TID = IdText(header.ChunkID);
  fields.TCS = DecimalText(header.ChunkSize);
  fields.TFMT = IdText(header.Format);
  fields.TWAV = IdText(header.Subchunk1ID);
  fields.TPCM = DecimalText(header.Subchunk1Size);
  fields.TPC = DecimalText(header.AudioFormat);
  fields.TCH = DecimalText(header.NumChannels);
  fields.TR = DecimalText(header.SampleRate);
  fields.TB = DecimalText(header.ByteRate);
  fields.TBL = DecimalText(header.BlockAlign);
  fields.TBS = DecimalText(header.BitsPerSample);
  fields.TD = IdText(header.Subchunk2ID);
  fields.TS = DecimalText(header.Subchunk2Size);
}

HeaderFromFieldsResult HeaderFromFields(const HeaderFieldSet& fields) {
  FieldReader in(fields);
  WavHeader header;
  header.ChunkID = in.Id(&HeaderFieldSet::TID);
  // The range is the signed one: -1 is taken, 4294967295 is refused.
  header.ChunkSize = in.Number<std::int32_t>(&HeaderFieldSet::TCS);
  header.Format = in.Id(&HeaderFieldSet::TFMT);
  header.Subchunk1ID = in.Id(&HeaderFieldSet::TWAV);
  header.Subchunk1Size = in.Number<std::int32_t>(&HeaderFieldSet::TPCM);
  header.AudioFormat = in.Number<std::int16_t>(&HeaderFieldSet::TPC);
  header.NumChannels = in.Number<std::int16_t>(&HeaderFieldSet::TCH);
  header.SampleRate = in.Number<std::int32_t>(&HeaderFieldSet::TR);
  header.ByteRate = in.Number<std::int32_t>(&HeaderFieldSet::TB);
  header.BlockAlign = in.Number<std::int16_t>(&HeaderFieldSet::TBL);
  header.BitsPerSample = in.Number<std::int16_t>(&HeaderFieldSet::TBS);
  header.Subchunk2ID = in.Id(&HeaderFieldSet::TD);
  header.Subchunk2Size = in.Number<std::int32_t>(&HeaderFieldSet::TS);
  // Checked after the last read; a record with placeholder zeros in it is dropped here.
  if (!in.Error().empty()) return {std::nullopt, in.Error()};
  return {header, {}};
}

}  // namespace wav
