// SPDX-License-Identifier: MIT
#pragma once

// Numbers as text: the one way in which the program writes a number in
// decimal, and the one in which it writes hexadecimal digits.

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>

namespace wav {

/// Appends the number in plain decimal: "-" for negatives, no sign
/// otherwise, no padding, whatever its integer type.
template <std::integral Int>
void AppendDecimal(std::string& text, Int value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  text.append(digits.data(), result.ptr);
}

/// The number in plain decimal, as AppendDecimal writes it.
template <std::integral Int>
std::string DecimalText(Int value) {
  std::string text;
  AppendDecimal(text, value);
  return text;
}

/// Whether hexadecimal digits above 9 are written "a" to "f" or "A" to "F".
enum class HexLetters { kLower, kUpper };

/// Appends the lowest `digits` hexadecimal digits of the value, the most
/// significant first, leading zeros included: 0x2a in 4 digits is "002a".
void AppendHexDigits(std::string& text, std::uint64_t value, int digits, HexLetters letters = HexLetters::kLower);

}  // namespace wav
