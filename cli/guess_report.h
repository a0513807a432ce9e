// SPDX-License-Identifier: MIT
#pragma once

// The guess's report as the command line prints it, beside the display's,
// the create's and the repair's.

#include <string>
#include <string_view>

#include "wav/pcm_guess.h"

namespace cli {

/// One line for people, without its '\n', escaped as every line is:
/// "take.raw" looks like PCM, 2 channels of 16 bits signed little-endian (confidence 0.97)
/// "song.ogg" looks like Ogg, not raw PCM
/// "quiet.raw": unsure: every byte is the same
std::string GuessLine(std::string_view path, const wav::PcmGuess& guess);

/// One line of JSON, without its '\n':
/// {"file": PATH, "ok": true, "pcm": true, "channels": N, "bits": N, "confidence": X}
/// for PCM that a header describes; "pcm": false with "format" (and for
/// big-endian or float samples "channels", "bits" and "confidence" too) for
/// anything else; "pcm": null with "unsure": WHY when nothing stands out.
std::string GuessJson(std::string_view path, const wav::PcmGuess& guess);

}  // namespace cli
