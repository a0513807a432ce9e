// SPDX-License-Identifier: MIT
#include "text/code_page.h"

#include <array>

namespace wav {
namespace {

// Characters of the bytes 80 to 9F; all other bytes are the character of the
// same number (ASCII below, Latin-1 above).
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char32_t ByteToChar(std::uint8_t byte) {
  // Index 0 is byte 80, the euro sign, and index 31 is byte 9F.
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

std::uint8_t CharToByte(char32_t ch) {
  // 80 to 9F is left out on purpose: U+0080 is not a character of this code page, since byte 80 is
  // the euro sign.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<std::uint8_t>(ch);
  // The index gives the byte back: U+0081 is found at 1, so it becomes 81.
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == ch) return static_cast<std::uint8_t>(0x80 + i);
  }
  return '?';
}

void AppendUtf8(std::string& text, char32_t ch) {
  // Replaced before the length is chosen, so the branches below only meet values that UTF-8 can
  // spell.
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  auto put = [&text](unsigned value) { text.push_back(static_cast<char>(value)); };
  if (ch < 0x80) {
    put(ch);
  } else if (ch < 0x800) {
    put(0xC0 | (ch >> 6));
    put(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // The euro sign, 20AC, becomes E2 82 AC: the top 4 bits, then 6 and 6.
    put(0xE0 | (ch >> 12));
    put(0x80 | ((ch >> 6) & 0x3F));
    put(0x80 | (ch & 0x3F));
  } else {
    put(0xF0 | (ch >> 18));
    put(0x80 | ((ch >> 12) & 0x3F));
    put(0x80 | ((ch >> 6) & 0x3F));
    put(0x80 | (ch & 0x3F));
  }
}

// The text must not be empty, as its first byte is read unchecked. At least one byte is consumed,
// so a loop over it ends.
char32_t PopUtf8(std::string_view& text) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 0;
  char32_t ch = 0;
  // The smallest value that needs this many bytes; anything below it is an overlong form.
  char32_t lowest = 0;
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, ch = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, ch = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, ch = lead & 0x07, lowest = 0x10000;
  }
  // Length 0 means a stray continuation byte or F8 to FF.
  if (length == 0 || text.size() < length) {
    text.remove_prefix(1);
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead is dropped, so a valid character right after it is still found.
      text.remove_prefix(1);
      return kReplacement;
    }
    ch = (ch << 6) | (next & 0x3F);
  }
  // C0 AF gives 2F, below 80, and is refused.
  if (ch < lowest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    text.remove_prefix(1);
    return kReplacement;
  }
  text.remove_prefix(length);
  return ch;
}

}  // namespace wav
