// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "wav/pcm_format.h"

namespace cli {

/// The texts given to --channels, --rate and --bits, and whether --float
/// was. An option that was not given is empty and takes the value of
/// wav::kCreatedPcmFormat; with --float, --bits takes 32.
struct FormatOptionTexts {
  std::optional<std::string> channels;
  std::optional<std::string> rate;
  std::optional<std::string> bits;
  bool isFloat = false;
};

/// A format that a header can carry, or why the options give none.
struct FormatChoice {
  std::optional<wav::PcmFormat> format;
  /// When format is empty: the option at fault, what it takes, and the text
  /// it was given, in one sentence for the user.
  std::string error;
};

/// Reads each option's text as a whole decimal number (digits only: no sign,
/// no spaces), --rate's also as kHz, a whole or decimal number with "k"
/// after it ("48k", "44.1k") that gives whole Hz, and checks the three
/// together. --bits takes 8, 16, 24 or 32,
/// and with --float only 32;
/// --channels from 1 to as many as a sample frame's bytes still fit the
/// 16-bit block align (65,535 at 8 bits, 32,767 at 16); --rate from 1 Hz to
/// as many frames as the byte rate still fits its 32-bit field. Both fields
/// are read as unsigned, as RIFF reads them. Of several faults, the first of
/// --bits, --channels, --rate is told, as each one's range depends on those
/// before it.
FormatChoice PcmFormatFromOptions(const FormatOptionTexts& texts);

}  // namespace cli
