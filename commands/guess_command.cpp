// SPDX-License-Identifier: MIT
#include "commands/guess_command.h"

#include <cstdint>
#include <span>
#include <vector>

#include "files/file.h"

namespace commands {

// Reads a few blocks of a regular file, has wav::GuessPcm judge them, and words the refusal that
// its verdict calls for. RunGuessCommand sets `guess` only when it returns true; each failure
// shows one message and leaves `guess` as it was. GuessRefusal works from that guess alone and
// shows nothing itself.
bool RunGuessCommand(const std::string& path, wav::PcmGuess& guess, Host& host) {
  wav::File file;
  wav::FileStatus status;
  if (auto error = wav::File::OpenIfRegular(path, file, status)) {
    host.ShowMessage(NoInput(error));
    return false;
  }
  const std::vector<wav::GuessPlace> places = wav::GuessPlaces(status.length);
  std::vector<std::vector<std::uint8_t>> blocks;
  blocks.reserve(places.size());
  for (const wav::GuessPlace& place : places) {
    // Takes its full size before the read, since that size is the room ReadAt has to fill.
    std::vector<std::uint8_t>& block = blocks.emplace_back(place.size);
    std::size_t got = 0;
    if (auto error = file.ReadAt(place.offset, block, got)) {
      host.ShowMessage(Failure("read", FailedFile::kInput, path, error));
      return false;
    }
    // A file that shrank meanwhile gives what it still holds.
    block.resize(got);
  }
  // A failed close counts as a failed read, so no guess is made.
  if (auto error = file.Close()) {
    host.ShowMessage(Failure("read", FailedFile::kInput, path, error));
    return false;
  }
  // The views borrow the bytes in `blocks`, which must stay unchanged until GuessPcm returns.
  const std::vector<std::span<const std::uint8_t>> views(blocks.begin(), blocks.end());
  guess = wav::GuessPcm(views, status.length);
  return true;
}

std::string GuessRefusal(const wav::PcmGuess& guess) {
  using Verdict = wav::PcmGuess::Verdict;
  switch (guess.verdict) {
    case Verdict::kPcm:
      return "";
    case Verdict::kSignature:
      return "it looks like " + guess.format + ", not raw PCM; nothing was written";
    case Verdict::kFloat:
      // The float header describes little-endian samples only.
      if (guess.format == "little-endian") return "";
      // Float samples in another byte order get the same refusal as kBigEndian.
      [[fallthrough]];
    case Verdict::kBigEndian:
      return "it looks like " + wav::GuessText(guess) + ", which a PCM header cannot describe; nothing was written";
    case Verdict::kUnsure:
      break;
  }
  // What the host's user may give instead of the guess is the host's to say.
  return "the guess is unsure: " + std::string(wav::UnsureText(guess.why)) + "; nothing was written";
}

}  // namespace commands
