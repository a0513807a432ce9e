// SPDX-License-Identifier: MIT
// Property: for any bytes, EscapedText gives valid UTF-8 that holds no C0,
// C1 or bidirectional control and no line or paragraph separator raw, and
// that its escapes (\\, \n, \r, \t, \xNN, \uNNNN) read back to the bytes.
// JsonString gives one strict JSON string (RFC 8259) of valid UTF-8 with
// none of those raw either, whose value is the text, each byte that is not
// UTF-8 read as U+FFFD; JsonName gives that string for valid UTF-8 and
// otherwise an array of the bytes. The decoding here is written apart from
// the code under test.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/escapes.h"

namespace {

// The next code point of valid UTF-8 (no overlong form, no surrogate, at
// most U+10FFFF), or nothing.
std::optional<char32_t> NextScalar(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  std::size_t length = 1;
  char32_t ch = lead;
  char32_t lowest = 0;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, ch = lead & 0x07, lowest = 0x10000;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, ch = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, ch = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0x80) {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (byte(at + i) & 0x3F);
  }
  if (ch < lowest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  at += length;
  return ch;
}

bool ActedOn(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029 || ch == 0x061C || ch == 0x200E ||
         ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

// Valid UTF-8 with nothing of ActedOn in it.
bool ShowsNothingActedOn(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto ch = NextScalar(text, at);
    if (!ch || ActedOn(*ch)) return false;
  }
  return true;
}

void PutUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::optional<unsigned> HexDigits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

// Reads the escapes of a shown text (\\, \xNN, \n, \r, \t, \uNNNN) back to
// bytes, as bash's $'...' does.
std::optional<std::string> ReadBack(std::string_view shown) {
  std::string bytes;
  for (std::size_t at = 0; at < shown.size();) {
    if (shown[at] != '\\') {
      bytes += shown[at++];
      continue;
    }
    if (at + 1 >= shown.size()) return std::nullopt;
    const char kind = shown[at + 1];
    at += 2;
    if (kind == '\\') {
      bytes += '\\';
    } else if (kind == 'x') {
      const auto value = HexDigits(shown, at, 2);
      if (!value) return std::nullopt;
      bytes += static_cast<char>(*value);
      at += 2;
    } else if (kind == 'n' || kind == 'r' || kind == 't') {
      bytes += kind == 'n' ? '\n' : kind == 'r' ? '\r' : '\t';
    } else if (kind == 'u') {
      const auto value = HexDigits(shown, at, 4);
      if (!value) return std::nullopt;
      PutUtf8(bytes, *value);
      at += 4;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// The value of one strict JSON string that is the whole text, or nothing.
std::optional<std::string> JsonValue(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  std::string value;
  for (std::size_t at = 1; at + 1 < json.size();) {
    const auto c = static_cast<unsigned char>(json[at]);
    if (c == '"' || c < 0x20) return std::nullopt;
    if (c != '\\') {
      const std::size_t start = at;
      if (!NextScalar(json, at) || at > json.size() - 1) return std::nullopt;
      value.append(json.substr(start, at - start));
      continue;
    }
    if (at + 2 >= json.size()) return std::nullopt;
    const char kind = json[at + 1];
    at += 2;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        value += kind;
        break;
      case 'b':
        value += '\b';
        break;
      case 'f':
        value += '\f';
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'u': {
        const auto ch = HexDigits(json, at, 4);
        // The escapes here stand for characters up to U+FFFF, never a
        // surrogate half.
        if (!ch || (*ch >= 0xD800 && *ch <= 0xDFFF) || at + 4 > json.size() - 1) return std::nullopt;
        PutUtf8(value, *ch);
        at += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return value;
}

// The text with each byte that is not part of valid UTF-8 read as U+FFFD;
// `valid` tells whether there was none.
std::string Utf8Replaced(std::string_view text, bool& valid) {
  std::string replaced;
  valid = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (NextScalar(text, at)) {
      replaced.append(text.substr(start, at - start));
    } else {
      valid = false;
      PutUtf8(replaced, 0xFFFD);
      at = start + 1;
    }
  }
  return replaced;
}

// The bytes that a JSON array of numbers from 0 to 255, as "[1, 2]", spells.
std::optional<std::string> ArrayBytes(std::string_view json) {
  if (json.size() < 2 || json.front() != '[' || json.back() != ']') return std::nullopt;
  std::string bytes;
  std::size_t at = 1;
  while (at + 1 < json.size()) {
    unsigned value = 0;
    const std::size_t start = at;
    while (at < json.size() && json[at] >= '0' && json[at] <= '9') value = value * 10 + unsigned(json[at++] - '0');
    if (at == start || at - start > 3 || value > 255) return std::nullopt;
    bytes += static_cast<char>(value);
    if (json.substr(at, 2) == ", ") at += 2;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string shown = wav::EscapedText(input);
  FUZZ_CHECK(ShowsNothingActedOn(shown));
  const auto shownBack = ReadBack(shown);
  FUZZ_CHECK(shownBack.has_value());
  FUZZ_CHECK(*shownBack == input);

  // The JSON string's value is the text, each byte that is not UTF-8 read
  // as U+FFFD; a name's JSON is that string, or else the bytes themselves.
  const std::string json = wav::JsonString(input);
  FUZZ_CHECK(ShowsNothingActedOn(json));
  const auto value = JsonValue(json);
  FUZZ_CHECK(value.has_value());
  bool valid = true;
  FUZZ_CHECK(*value == Utf8Replaced(input, valid));
  const std::string name = wav::JsonName(input);
  if (valid) {
    FUZZ_CHECK(name == json);
  } else {
    FUZZ_CHECK(ArrayBytes(name) == input);
  }
  return 0;
}
