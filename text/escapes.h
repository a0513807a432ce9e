// SPDX-License-Identifier: MIT
#pragma once

// The shown forms of names and texts, for the window and the command line: a
// name is bytes, which need not be UTF-8, and what is shown of it must let
// the reader tell every name apart and must hold nothing that a terminal acts
// on.

#include <cstdint>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace wav {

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

/// Whether a terminal or a text layout acts on the character instead of
/// showing it: the C0 controls and DEL, the C1 controls (U+0080 to U+009F),
/// the line and paragraph separators U+2028 and U+2029, and the bidirectional
/// controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
/// which can make a name read backwards.
bool IsActedOn(char32_t ch);

/// The text as one line that leads back to exactly one byte string, in the
/// escapes of bash's $'...' and printf %b:
///   "\\"        a backslash
///   "\n" "\r" "\t"  those controls
///   "\xNN"      a byte: another C0 control or DEL, or a byte that is not
///               part of valid UTF-8
///   "\uNNNN"    a character of IsActedOn above U+007F, four lowercase hex
///               digits ("\u009d", "\u202e")
/// Every other character stays as it is.
std::string EscapedText(std::string_view text);
/// Appends EscapedText(text) to `escaped`.
void AppendEscapedText(std::string& escaped, std::string_view text);

/// Whether every byte of the text is part of valid UTF-8.
bool IsValidUtf8(std::string_view text);

/// The text as a strict JSON string, quotes included, whose value is the
/// text itself: '"', the backslash and every character of IsActedOn take
/// JSON's own escapes ("\"", "\\", "\n", "\u0000", "\u202e"), and the
/// rest is written as it is. A byte that is not part of valid UTF-8, which
/// no JSON string can hold, becomes U+FFFD; a name that may hold such bytes
/// goes through JsonName instead.
std::string JsonString(std::string_view text);
/// Appends JsonString(text) to `json`.
void AppendJsonString(std::string& json, std::string_view text);

/// A name, which is bytes, in JSON: its JsonString when it is valid UTF-8,
/// else an array of its bytes as numbers ([99, 97, 102, 233]), as
/// `journalctl -o json` gives such a field. Either leads back to exactly
/// the name's bytes.
std::string JsonName(std::string_view name);

}  // namespace wav
