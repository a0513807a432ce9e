// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Numbers in RIFF are unsigned and little-endian: least significant byte
// first, whatever the machine's own order.
namespace wav {

/// The `width`-byte number (at most 8) that starts at `at`.
constexpr std::uint64_t LittleEndianAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

/// Writes the low `width` bytes (at most 8) of the value from `at` on.
constexpr void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace wav
