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

}  // namespace wav
