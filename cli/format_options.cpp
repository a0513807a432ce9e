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
  if (!text) return otherwise;
  std::uint64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, status] = std::from_chars(text->data(), end, value);
  if (text->empty() || status != std::errc() || stop != end) return std::nullopt;
  return value;
}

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
  const std::optional<std::uint64_t> rate = NumberOf(texts.rate, defaults.sampleRate);
  if (!rate || *rate < 1 || *rate > maxRate) {
    return {std::nullopt, "--rate takes a whole number of Hz from 1 to " +
                              wav::DecimalText(static_cast<std::int64_t>(maxRate)) + " for " + Channels(*channels) +
                              " of " + wav::DecimalText(static_cast<std::int64_t>(*bits)) + " bits, " +
                              Given(texts.rate, defaults.sampleRate)};
  }

  const wav::PcmFormat format{static_cast<std::uint16_t>(*channels), static_cast<std::uint32_t>(*rate),
                              static_cast<std::uint16_t>(*bits), defaults.coding};
  return {format, {}};
}

}  // namespace cli
