// SPDX-License-Identifier: MIT
// Property: a guess of any bytes is one of its verdicts, well formed: PCM
// and big-endian samples in 1 or 2 channels of a width that the verdict
// allows, float of 32 bits, a named signature, or an unsure guess that says
// why, with a confidence from 0 to 1; and the same bytes give the same
// guess. The first input byte cuts the rest into as many as kGuessBlocks
// blocks, as a file's places give them; the second tells the file's length
// beside them.
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "wav/pcm_guess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = 1 + data[0] % wav::kGuessBlocks;
  const bool longer = (data[1] & 1U) != 0;
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  std::vector<std::span<const std::uint8_t>> blocks;
  const std::size_t each = rest.size() / count;
  for (std::size_t i = 0; i < count; ++i) {
    blocks.push_back(rest.subspan(i * each, i + 1 == count ? rest.size() - i * each : each));
  }
  const auto length = static_cast<std::int64_t>(rest.size()) * (longer ? 1000 : 1);

  using Verdict = wav::PcmGuess::Verdict;
  const wav::PcmGuess guess = wav::GuessPcm(blocks, length);
  FUZZ_CHECK(guess == wav::GuessPcm(blocks, length));
  FUZZ_CHECK(guess.confidence >= 0 && guess.confidence <= 1);
  switch (guess.verdict) {
    case Verdict::kPcm:
    case Verdict::kBigEndian:
      FUZZ_CHECK(guess.channels == 1 || guess.channels == 2);
      FUZZ_CHECK(guess.bits == 16 || guess.bits == 24 || guess.bits == 32 ||
                 (guess.bits == 8 && guess.verdict == Verdict::kPcm));
      FUZZ_CHECK(guess.why == wav::PcmGuess::Unsure::kNone);
      break;
    case Verdict::kFloat:
      FUZZ_CHECK(guess.channels == 1 || guess.channels == 2);
      FUZZ_CHECK(guess.bits == 32);
      break;
    case Verdict::kSignature:
      FUZZ_CHECK(!guess.format.empty() && guess.format == wav::SignatureOf(blocks.front()));
      FUZZ_CHECK(guess.confidence == 0);
      break;
    case Verdict::kUnsure:
      FUZZ_CHECK(guess.why != wav::PcmGuess::Unsure::kNone && !wav::UnsureText(guess.why).empty());
      FUZZ_CHECK(guess.confidence == 0);
      break;
  }
  FUZZ_CHECK(!wav::GuessText(guess).empty());
  return 0;
}
