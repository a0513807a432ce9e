// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The single-byte code page in which the header's four-character ids are
// stored: Windows-1252. Its five unassigned bytes (81, 8D, 8F, 90, 9D) stand
// for the C1 control characters of the same number, so every byte has a
// character and every byte read from a file comes back unchanged when written.
namespace wav {

/// The character that the byte stands for.
char32_t ByteToChar(std::uint8_t byte);

/// The byte of the character, or '?' when the code page has no byte for it.
std::uint8_t CharToByte(char32_t ch);

/// Appends the UTF-8 form of one code point; a value that has none (a
/// surrogate half, or above U+10FFFF) is appended as U+FFFD.
void AppendUtf8(std::string& text, char32_t ch);

/// Takes the next code point off the front of a UTF-8 text. A malformed
/// sequence gives U+FFFD and consumes one byte.
char32_t PopUtf8(std::string_view& text);

/// Walks a UTF-8 text: hands each code point, with the bytes that spell it,
/// to `valid`, and each byte that is not part of valid UTF-8 to `invalid`.
/// A U+FFFD that the text spells out is a code point like any other.
template <typename Valid, typename Invalid>
void ForEachCodePoint(std::string_view text, Valid valid, Invalid invalid) {
  constexpr char32_t kReplacement = 0xFFFD;
  constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
  while (!text.empty()) {
    const std::string_view before = text;
    const char32_t ch = PopUtf8(text);
    const std::string_view bytes = before.substr(0, before.size() - text.size());
    if (ch == kReplacement && !before.starts_with(kReplacementUtf8)) {
      invalid(static_cast<std::uint8_t>(bytes.front()));
    } else {
      valid(ch, bytes);
    }
  }
}

/// Appends "\x" and the byte in two lowercase hex digits: "\xe9". The form in
/// which a name's bytes that are not UTF-8 are shown and printed.
void AppendHexEscape(std::string& text, std::uint8_t byte);

}  // namespace wav
