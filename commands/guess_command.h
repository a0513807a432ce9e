// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "commands/host.h"
#include "wav/pcm_guess.h"

namespace commands {

/// Guesses what the regular file at `path` holds (wav::GuessPcm) from the
/// few blocks that wav::GuessPlaces gives for its length, so that the cost
/// does not grow with the file. A file that cannot be opened is told as the
/// display tells it; a FIFO, a pipe or a device, which cannot be read in
/// several places, is refused as the system refuses it ("Not a regular
/// file") without being opened, so that a FIFO's waiting writer is not let
/// go on; a read that fails gives a message. Says whether it guessed.
bool RunGuessCommand(const std::string& path, wav::PcmGuess& guess, Host& host);

/// Why a create of a header from the guess is refused, as the reason of a
/// failure to "create a header for" the file ("it looks like Ogg, not raw
/// PCM; nothing was written"), or empty when the guess is PCM that a header
/// describes. An unsure guess says only that it is unsure, and why.
std::string GuessRefusal(const wav::PcmGuess& guess);

}  // namespace commands
