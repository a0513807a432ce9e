// SPDX-License-Identifier: MIT
#pragma once

// What a raw file most likely holds, from its bytes alone: the layout of
// PCM that a 44-byte header can describe (1 or 2 channels of 8-bit unsigned,
// or 16-, 24- or 32-bit signed little-endian samples), or a sign that it is
// no such PCM: a container's or a compressed format's signature at its
// start, or samples that read clearly as big-endian or as 32-bit float.
//
// The method: real sound changes little from one sample to the next, and
// its channels are alike, so that a predictor of each sample from those
// before it (as FLAC's fixed predictors) leaves small residuals, but only
// when the bytes are read in the layout that they were written in; read in
// another, they mix high and low bytes of different samples, and the
// residuals look like noise. Each layout is scored by the bits that an
// ideal code of its residuals would take for the same bytes, and the one
// that needs the fewest wins when it stands clearly apart from the next.
// The sample rate leaves no such trace and is not guessed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wav {

/// Where a guess reads in a file: a few blocks, the first at the start.
struct GuessPlace {
  std::int64_t offset = 0;
  std::size_t size = 0;
  friend bool operator==(const GuessPlace&, const GuessPlace&) = default;
};

/// The size of one block that a guess reads, and how many it reads at most:
/// 240 KiB in all, whatever the file's length. A block holds whole frames of
/// every layout tried (1, 2, 3, 4, 6 and 8 bytes).
inline constexpr std::size_t kGuessBlockSize = 61'440;
inline constexpr std::size_t kGuessBlocks = 4;

/// The blocks that a guess reads in a file of `length` bytes: the whole
/// file when it fits in kGuessBlocks blocks, else one block at its start,
/// one that ends at its end, and the others evenly between, each starting
/// at a whole number of frames of every layout.
std::vector<GuessPlace> GuessPlaces(std::int64_t length);

/// The container or compressed format whose signature the bytes start
/// with, in words ("Ogg", "FLAC", "WAV (RIFF)"), or empty when there is
/// none: RIFF, RF64 and BW64 (WAVE or another form), RIFX, FORM (AIFF,
/// AIFF-C or another IFF), an ID3 tag, two MPEG audio frames in a row, Ogg,
/// FLAC, an MP4 or QuickTime `ftyp` box, ZIP, gzip and xz.
std::string SignatureOf(std::span<const std::uint8_t> start);

/// Fewer bytes than this tell too little; a guess of them is unsure.
inline constexpr std::size_t kGuessMinBytes = 4096;

/// What the bytes most likely are.
struct PcmGuess {
  enum class Verdict {
    kPcm,        ///< PCM that a header describes: `channels` of `bits`
    kSignature,  ///< a container or compressed format: `format` names it
    kBigEndian,  ///< integer PCM in big-endian order: `channels` of `bits`, 16 to 32
    kFloat,      ///< 32-bit IEEE float samples, either byte order: `channels` of 32 bits
    kUnsure,     ///< nothing stands out; `why` says what was found
  };
  enum class Unsure {
    kNone,
    kTooShort,  ///< fewer than kGuessMinBytes bytes
    kSilent,    ///< every byte the same
    kNoise,     ///< no layout makes the bytes any more predictable than noise
    kClose,     ///< two layouts fit almost equally well
  };
  Verdict verdict = Verdict::kUnsure;
  Unsure why = Unsure::kNone;
  std::string format;  ///< for kSignature, the format; for kFloat, "little-endian" or "big-endian"
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  /// From 0 to 1: how far the winning layout stands apart from the best one
  /// of another width or byte order, 1 where its code is a fifth shorter or
  /// more, and at most 0.5 where the bytes read as another layout that
  /// plays the same (16-bit stereo with a zero first channel and 16-bit
  /// sound in 32 bits; two equal channels and each sample twice); for
  /// kFloat, the share of 32-bit words that read as floats of the size of
  /// sound. 0 for kSignature and kUnsure.
  double confidence = 0;

  friend bool operator==(const PcmGuess&, const PcmGuess&) = default;
};

/// The guess from the blocks a file's GuessPlaces give, read in that order
/// (the first one the file's start); `length` is the file's. Pure: the
/// same bytes give the same guess.
PcmGuess GuessPcm(std::span<const std::span<const std::uint8_t>> blocks, std::int64_t length);

/// The guess in words, for the command line: "PCM, 2 channels of 16 bits",
/// "Ogg", "big-endian PCM, 2 channels of 16 bits", "32-bit float
/// (little-endian), 1 channel"; for an unsure guess, why.
std::string GuessText(const PcmGuess& guess);

/// Why an unsure guess is unsure, in words: "silent, every byte the same".
std::string_view UnsureText(PcmGuess::Unsure why);

}  // namespace wav
