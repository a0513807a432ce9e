// SPDX-License-Identifier: MIT
#include "text/numbers.h"

#include <string_view>

namespace wav {

// Shifts down from the highest wanted digit: 0x2a in 4 digits uses shifts 12, 8, 4 and 0. Zero
// digits append nothing.
void AppendHexDigits(std::string& text, std::uint64_t value, int digits, HexLetters letters) {
  const std::string_view kDigits = letters == HexLetters::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    text += kDigits[(value >> static_cast<unsigned>(shift)) & 0xFU];
  }
}

}  // namespace wav
