// SPDX-License-Identifier: MIT
#include "cli/format_options.h"

#include <charconv>
#include <cstdint>

#include "commands/host.h"
#include "wav/header_fields.h"

namespace cli {
namespace {

// The option's number, or nothing when its text is no whole decimal number
// that 64 bits hold; a number past that is past every option's range anyway.
std::optional<std::uint64_t> NumberOf(const std::optional<std::string>& text, std::uint64_t otherwise) {
  // An option that was not given skips the parsing, so its default still goes through the caller's
  // range checks.
  if (!text) return otherwise;
  std::uint64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, status] = std::from_chars(text->data(), end, value);
  // from_chars takes no sign or leading space for an unsigned value and stops at the first other
  // character: "12x" leaves stop before end, and a number past 64 bits sets status. Both give
  // nothing.
  if (text->empty() || status != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The rate's number of Hz: a whole number as NumberOf reads it, or kHz as
// people write them, with a "k" after a whole or decimal number ("48k",
// "44.1k", "11.025k") whose Hz are whole. Nothing for another text.
std::optional<std::uint64_t> RateOf(const std::optional<std::string>& text, std::uint64_t otherwise) {
  if (!text || !text->ends_with('k')) return NumberOf(text, otherwise);
  const std::string number = text->substr(0, text->size() - 1);
  const std::size_t point = number.find('.');
  std::string whole = number.substr(0, point);
  std::string thousandths = point == std::string::npos ? "" : number.substr(point + 1);
  // Digits past the third after the point are parts of a Hz: only zeros are.
  if (thousandths.size() > 3) {
    if (thousandths.find_first_not_of('0', 3) != std::string::npos) return std::nullopt;
    thousandths.resize(3);
  }
  if (point != std::string::npos && thousandths.empty()) return std::nullopt;
  thousandths.resize(3, '0');
  if (whole.empty()) whole = point == std::string::npos ? "" : "0";
  const std::optional<std::uint64_t> kilo = NumberOf(whole, 0);
  const std::optional<std::uint64_t> rest = NumberOf(thousandths, 0);
  constexpr std::uint64_t kMost = std::uint64_t{0xFFFF'FFFF'FFFF'FFFF} / 1000 - 1;
  if (!kilo || !rest || *kilo > kMost) return std::nullopt;
  return *kilo * 1000 + *rest;
}

// Without a text the default is quoted, as a default too can be out of range once the other
// options have narrowed it.
std::string Given(const std::optional<std::string>& text, std::uint64_t otherwise) {
  return "not " + commands::QuotedName(text ? *text : wav::DecimalText(static_cast<std::int64_t>(otherwise)));
}

std::string Channels(std::uint64_t channels) {
  return wav::DecimalText(static_cast<std::int64_t>(channels)) + (channels == 1 ? " channel" : " channels");
}

}  // namespace

FormatChoice PcmFormatFromOptions(const FormatOptionTexts& texts) {
  wav::PcmFormat defaults = wav::kCreatedPcmFormat;
  if (texts.isFloat) {
    defaults.bitsPerSample = wav::kFloatSampleWidth;
    defaults.coding = wav::SampleCoding::kFloat;
  }

  const std::optional<std::uint64_t> bits = NumberOf(texts.bits, defaults.bitsPerSample);
  if (texts.isFloat && bits != wav::kFloatSampleWidth) {
    return {std::nullopt, "--bits takes only 32 with --float, " + Given(texts.bits, defaults.bitsPerSample)};
  }
  if (!bits || !wav::IsPcmSampleWidth(*bits)) {
    return {std::nullopt, "--bits takes 8, 16, 24 or 32, " + Given(texts.bits, defaults.bitsPerSample)};
  }

  const std::uint64_t maxChannels = wav::kMaxBlockAlign / (*bits / 8);
  const std::optional<std::uint64_t> channels = NumberOf(texts.channels, defaults.channels);
  if (!channels || *channels < 1 || *channels > maxChannels) {
    return {std::nullopt, "--channels takes a whole number from 1 to " +
                              wav::DecimalText(static_cast<std::int64_t>(maxChannels)) + " at " +
                              wav::DecimalText(static_cast<std::int64_t>(*bits)) + " bits, " +
                              Given(texts.channels, defaults.channels)};
  }

  const std::uint64_t maxRate = wav::kMaxByteRate / (*channels * *bits / 8);
  const std::optional<std::uint64_t> rate = RateOf(texts.rate, defaults.sampleRate);
  if (!rate || *rate < 1 || *rate > maxRate) {
    return {std::nullopt, "--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to " +
                              wav::DecimalText(static_cast<std::int64_t>(maxRate)) + " for " + Channels(*channels) +
                              " of " + wav::DecimalText(static_cast<std::int64_t>(*bits)) + " bits, " +
                              Given(texts.rate, defaults.sampleRate)};
  }

  const wav::PcmFormat format{static_cast<std::uint16_t>(*channels), static_cast<std::uint32_t>(*rate),
                              static_cast<std::uint16_t>(*bits), defaults.coding};
  return {format, {}};
}

}  // namespace cli
