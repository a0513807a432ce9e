// SPDX-License-Identifier: MIT
// Property: HeaderFromFields on any 13 texts returns, without crashing, either
// a refusal or a record in range:
// - it refuses exactly when some numeric text is not a plain signed decimal
//   integer (an optional "-" and one or more ASCII digits) within its
//   field's range, and then names the first such row by its caption;
// - otherwise every number is the value its text spells, and every id holds
//   four Unicode scalar values: for a text of ASCII characters its first four,
//   filled up with spaces.
// Input: the 13 texts from TID to TS, separated by '\n'; texts that are
// missing are empty and the last one takes the rest, further '\n' included.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "wav/header_fields.h"
#include "wav/wav_header.h"

namespace {

enum class Kind { kId, kInt16, kInt32 };

struct Row {
  std::string wav::HeaderFieldSet::*text;
  Kind kind;
};

constexpr Row kRows[] = {
    {&wav::HeaderFieldSet::TID, Kind::kId},     {&wav::HeaderFieldSet::TCS, Kind::kInt32},
    {&wav::HeaderFieldSet::TFMT, Kind::kId},    {&wav::HeaderFieldSet::TWAV, Kind::kId},
    {&wav::HeaderFieldSet::TPCM, Kind::kInt32}, {&wav::HeaderFieldSet::TPC, Kind::kInt16},
    {&wav::HeaderFieldSet::TCH, Kind::kInt16},  {&wav::HeaderFieldSet::TR, Kind::kInt32},
    {&wav::HeaderFieldSet::TB, Kind::kInt32},   {&wav::HeaderFieldSet::TBL, Kind::kInt16},
    {&wav::HeaderFieldSet::TBS, Kind::kInt16},  {&wav::HeaderFieldSet::TD, Kind::kId},
    {&wav::HeaderFieldSet::TS, Kind::kInt32},
};

// The value of a plain signed decimal text within [low, high], worked out
// digit by digit with no library parser.
std::optional<std::int64_t> PlainDecimal(std::string_view text, std::int64_t low, std::int64_t high) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{1} << 40) return std::nullopt;  // far out of every range
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return std::nullopt;
  return value;
}

template <typename Int>
std::optional<std::int64_t> PlainDecimalOf(std::string_view text) {
  return PlainDecimal(text, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
}

bool IsScalarValue(char32_t ch) { return ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF); }

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The fields of the record in the order of the rows: ids and numbers apart.
struct Flat {
  wav::FixedText4 ids[4];
  std::int64_t numbers[9];
};

Flat Flatten(const wav::WavHeader& h) {
  return {{h.ChunkID, h.Format, h.Subchunk1ID, h.Subchunk2ID},
          {h.ChunkSize, h.Subchunk1Size, h.AudioFormat, h.NumChannels, h.SampleRate, h.ByteRate, h.BlockAlign,
           h.BitsPerSample, h.Subchunk2Size}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  wav::HeaderFieldSet fields;
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const std::size_t end = i + 1 < std::size(kRows) ? rest.find('\n') : std::string_view::npos;
    fields.*kRows[i].text = std::string(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }

  const wav::HeaderFromFieldsResult result = wav::HeaderFromFields(fields);

  const char* firstRefused = nullptr;
  std::optional<std::int64_t> values[9];
  for (std::size_t i = 0, number = 0; i < std::size(kRows); ++i) {
    if (kRows[i].kind == Kind::kId) continue;
    const std::string& text = fields.*kRows[i].text;
    values[number] =
        kRows[i].kind == Kind::kInt16 ? PlainDecimalOf<std::int16_t>(text) : PlainDecimalOf<std::int32_t>(text);
    if (!values[number] && firstRefused == nullptr) firstRefused = wav::kHeaderRows[i].caption;
    ++number;
  }

  if (firstRefused != nullptr) {
    FUZZ_CHECK(!result.header.has_value());
    FUZZ_CHECK(result.error.find('"' + std::string(firstRefused) + '"') != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(result.header.has_value());
  FUZZ_CHECK(result.error.empty());

  const Flat got = Flatten(*result.header);
  for (std::size_t n = 0; n < 9; ++n) FUZZ_CHECK(got.numbers[n] == *values[n]);
  for (std::size_t i = 0, id = 0; i < std::size(kRows); ++i) {
    if (kRows[i].kind != Kind::kId) continue;
    const wav::FixedText4& chars = got.ids[id++];
    for (char32_t ch : chars) FUZZ_CHECK(IsScalarValue(ch));
    const std::string& text = fields.*kRows[i].text;
    if (IsAscii(text)) {
      for (std::size_t k = 0; k < 4; ++k) {
        const char32_t want = k < text.size() ? static_cast<unsigned char>(text[k]) : U' ';
        FUZZ_CHECK(chars[k] == want);
      }
    }
  }
  return 0;
}
