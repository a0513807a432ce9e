// SPDX-License-Identifier: MIT
#include "text/escapes.h"

#include "text/numbers.h"

namespace wav {
namespace {

// "\u" and the four lowercase hex digits of a character up to U+FFFF, as
// both JSON and bash spell it.
void AppendUnicodeEscape(std::string& text, char32_t ch) {
  text += "\\u";
  // Four digits drop any higher bits; the characters sent here come from IsActedOn, whose highest
  // is U+2069.
  AppendHexDigits(text, ch, 4);
}

// How many bytes at the text's start are printable ASCII other than
// `special`: characters that stand for themselves in every escape here,
// as nearly all of a name or an id is.
std::size_t PlainAsciiPrefix(std::string_view text, char special) {
  std::size_t plain = 0;
  // Bytes from 80 up fail one of the two range checks whether char is signed or not, so the prefix
  // never ends inside a multi-byte character.
  while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F && text[plain] != '\\' &&
         text[plain] != special) {
    ++plain;
  }
  return plain;
}

}  // namespace

void AppendHexEscape(std::string& text, std::uint8_t byte) {
  text += "\\x";
  AppendHexDigits(text, byte, 2);
}

bool IsActedOn(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch == 0x2028 || ch == 0x2029 || ch == 0x061C || ch == 0x200E ||
         ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

std::string EscapedText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  AppendEscapedText(escaped, text);
  return escaped;
}

void AppendEscapedText(std::string& escaped, std::string_view text) {
  // The backslash ends the prefix in any case, so passing it as the special character adds no
  // further stop.
  const std::size_t plain = PlainAsciiPrefix(text, '\\');
  escaped.append(text.substr(0, plain));
  text.remove_prefix(plain);
  ForEachCodePoint(
      text,
      [&](char32_t ch, std::string_view bytes) {
        // Without this, a backslash followed by "n" in the text would look the same as an escaped
        // newline.
        if (ch == U'\\') {
          escaped += "\\\\";
        } else if (ch == U'\n') {
          escaped += "\\n";
        } else if (ch == U'\r') {
          escaped += "\\r";
        } else if (ch == U'\t') {
          escaped += "\\t";
        } else if (!IsActedOn(ch)) {
          escaped += bytes;
        } else if (ch <= 0x7F) {
          // These are single bytes in UTF-8, so the byte escape is exact. U+009D is the two bytes
          // C2 9D, and "\x9d" would name a different byte string.
          AppendHexEscape(escaped, static_cast<std::uint8_t>(ch));
        } else {
          AppendUnicodeEscape(escaped, ch);
        }
      },
      [&](std::uint8_t byte) { AppendHexEscape(escaped, byte); });
}

bool IsValidUtf8(std::string_view text) {
  text.remove_prefix(PlainAsciiPrefix(text, '\\'));
  bool valid = true;
  // The walk cannot be stopped early; after the first bad byte it still runs to the end.
  ForEachCodePoint(
      text, [](char32_t, std::string_view) {}, [&](std::uint8_t) { valid = false; });
  return valid;
}

std::string JsonString(std::string_view text) {
  std::string json;
  json.reserve(text.size() + 2);
  AppendJsonString(json, text);
  return json;
}

void AppendJsonString(std::string& json, std::string_view text) {
  json += '"';
  // Stops at the quote and, as in every use, at the backslash, leaving both to the switch.
  const std::size_t plain = PlainAsciiPrefix(text, '"');
  json.append(text.substr(0, plain));
  text.remove_prefix(plain);
  ForEachCodePoint(
      text,
      [&](char32_t ch, std::string_view bytes) {
        switch (ch) {
          case U'"':
            json += "\\\"";
            break;
          case U'\\':
            json += "\\\\";
            break;
          case U'\b':
            json += "\\b";
            break;
          case U'\f':
            json += "\\f";
            break;
          case U'\n':
            json += "\\n";
            break;
          case U'\r':
            json += "\\r";
            break;
          case U'\t':
            json += "\\t";
            break;
          default:
            if (IsActedOn(ch)) {
              AppendUnicodeEscape(json, ch);
            } else {
              json += bytes;
            }
        }
      },
      [&](std::uint8_t) { json += "\xEF\xBF\xBD"; });
  json += '"';
}

std::string JsonName(std::string_view name) {
  // An empty name is valid and gives an empty JSON string, so the array form holds at least one
  // number.
  if (IsValidUtf8(name)) return JsonString(name);
  std::string json = "[";
  for (const char byte : name) {
    // A size above 1 means that a number already follows the bracket.
    if (json.size() > 1) json += ", ";
    // Without the cast, byte E9 would print as -23 instead of 233 where char is signed.
    AppendDecimal(json, static_cast<unsigned char>(byte));
  }
  return json + ']';
}

}  // namespace wav
