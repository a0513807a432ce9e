// SPDX-License-Identifier: MIT
#include "wav/pcm_guess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "commands/guess_command.h"
#include "tests/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::RecordingHost;
using testing_support::TempDir;
using testing_support::WriteFile;
using Verdict = wav::PcmGuess::Verdict;
using Unsure = wav::PcmGuess::Unsure;

// How the samples are stored.
enum class Encoding { kU8, kS16, kS24, kS32, kS16Be, kS24Be, kS32Be, kF32, kF32Be, kS16InS32 };

// A second of a sound at 44,100 frames a second: a chord of two notes whose
// loudness swells and fades, with a little noise through a low-pass, as a
// recording has it. The second channel is the first one's chord, softer,
// with a note of its own.
std::vector<std::array<double, 2>> Sound(std::size_t frames) {
  // The weights below keep both channels inside full scale, since Encode does not clamp: the swell
  // runs from 0.1 to 0.9 and the chord stays within 0.8, so the first channel peaks below 0.9 *
  // 0.8 + 0.05 * 0.5 = 0.745, and the second below 0.6 * 0.72 + 0.2 + 0.025 = 0.657. Raise a
  // weight only while these sums stay under 1.
  constexpr double kRate = 44'100;
  constexpr double kTwoPi = 2 * std::numbers::pi;
  std::vector<std::array<double, 2>> sound(frames);
  // A fixed seed gives the same samples on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  double noise = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A linear congruential step; unsigned arithmetic wraps at 2^32, which is the modulus it
    // relies on.
    seed = seed * 1'664'525U + 1'013'904'223U;
    // The upper 24 bits are used because the low bits of such a generator repeat after short
    // periods. Scaled, they lie in [-0.5, 0.5), and as the factors 0.9 and 0.1 add up to 1, the
    // filtered noise stays within 0.5 too.
    noise = 0.9 * noise + 0.1 * (static_cast<double>(seed >> 8U) / (1U << 24U) - 0.5);
    const double swell = 0.5 + 0.4 * std::sin(kTwoPi * 0.7 * t);
    const double chord = 0.5 * std::sin(kTwoPi * 220 * t) + 0.3 * std::sin(kTwoPi * 331 * t);
    sound[i][0] = swell * chord + 0.05 * noise;
    sound[i][1] = 0.6 * swell * chord + 0.2 * std::sin(kTwoPi * 587 * t) + 0.05 * noise;
  }
  return sound;
}

// Appends the low `width` bytes of the value in the byte order asked for: 0x0102 at width 2 gives
// 02 01, or 01 02 when big-endian. The cast to unsigned keeps the two's complement bits of a
// negative value, so -1 at width 3 gives FF FF FF.
void PutInteger(Bytes& bytes, std::int64_t value, int width, bool bigEndian) {
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (bigEndian ? width - 1 - i : i);
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> static_cast<unsigned>(shift)));
  }
}

// The sound as raw bytes in one or two channels.
Bytes Encode(const std::vector<std::array<double, 2>>& sound, int channels, Encoding encoding) {
  // Frames are interleaved, the first channel before the second. `channels` must be 1 or 2, as a
  // frame holds two values; with 1 the second is left out.
  Bytes bytes;
  for (const std::array<double, 2>& frame : sound) {
    for (int c = 0; c < channels; ++c) {
      const double value = frame[static_cast<std::size_t>(c)];
      // Full scale is 2^(bits - 1), so 0.5 becomes 64 at 8 bits and 16,384 at 16 bits.
      const auto scaled = [value](int bits) { return std::llround(value * std::ldexp(1.0, bits - 1)); };
      switch (encoding) {
        case Encoding::kU8:
          // 8-bit samples are unsigned around 128: 0.5 is stored as 64 + 128 = 192, and silence as
          // 0x80.
          bytes.push_back(static_cast<std::uint8_t>(scaled(8) + 128));
          break;
        case Encoding::kS16:
        case Encoding::kS16Be:
          PutInteger(bytes, scaled(16), 2, encoding == Encoding::kS16Be);
          break;
        case Encoding::kS24:
        case Encoding::kS24Be:
          PutInteger(bytes, scaled(24), 3, encoding == Encoding::kS24Be);
          break;
        case Encoding::kS32:
        case Encoding::kS32Be:
          PutInteger(bytes, scaled(32), 4, encoding == Encoding::kS32Be);
          break;
        case Encoding::kS16InS32:
          // The factor moves the sample into the upper two bytes and leaves the lower two zero, so
          // each sample is stored as 00 00 and then its 16-bit form.
          PutInteger(bytes, scaled(16) * 65'536, 4, false);
          break;
        case Encoding::kF32:
        case Encoding::kF32Be:
          // The bit pattern of the float is stored, not its value converted to an integer; going
          // through PutInteger gives both byte orders from one path.
          PutInteger(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4, encoding == Encoding::kF32Be);
          break;
      }
    }
  }
  return bytes;
}

// Guesses a file of the bytes, on the real file system, as the command line does.
wav::PcmGuess GuessOf(const Bytes& bytes) {
  const TempDir dir;
  WriteFile(dir / "take.raw", bytes);
  RecordingHost host;
  wav::PcmGuess guess;
  // EXPECT and not ASSERT, because the fatal macros of GoogleTest return without a value and do
  // not compile in a function that returns one.
  EXPECT_TRUE(commands::RunGuessCommand((dir / "take.raw").string(), guess, host));
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  return guess;
}

TEST(PcmGuess, TellsTheLayoutOfSoundAndWhatNoHeaderDescribes) {
  struct Case {
    const char* name;
    Encoding encoding;
    int channels;
    Verdict verdict;
    std::uint16_t bits;
    const char* format;
    /// The bytes read as well as another layout that plays the same.
    bool eitherOfTwo = false;
  };
  const Case cases[] = {
      {"8-bit mono", Encoding::kU8, 1, Verdict::kPcm, 8, ""},
      {"8-bit stereo", Encoding::kU8, 2, Verdict::kPcm, 8, ""},
      {"16-bit mono", Encoding::kS16, 1, Verdict::kPcm, 16, ""},
      {"16-bit stereo", Encoding::kS16, 2, Verdict::kPcm, 16, ""},
      {"24-bit mono", Encoding::kS24, 1, Verdict::kPcm, 24, ""},
      {"24-bit stereo", Encoding::kS24, 2, Verdict::kPcm, 24, ""},
      {"32-bit mono", Encoding::kS32, 1, Verdict::kPcm, 32, ""},
      {"32-bit stereo", Encoding::kS32, 2, Verdict::kPcm, 32, ""},
      // 16-bit sound widened to 32 bits is the same bytes as 16-bit stereo
      // whose first channel is silent: the wider layout is told, half sure.
      {"16-bit sound as 32-bit mono", Encoding::kS16InS32, 1, Verdict::kPcm, 32, "", true},
      {"16-bit sound as 32-bit stereo", Encoding::kS16InS32, 2, Verdict::kPcm, 32, ""},
      {"16-bit big-endian mono", Encoding::kS16Be, 1, Verdict::kBigEndian, 16, ""},
      {"16-bit big-endian stereo", Encoding::kS16Be, 2, Verdict::kBigEndian, 16, ""},
      {"24-bit big-endian stereo", Encoding::kS24Be, 2, Verdict::kBigEndian, 24, ""},
      {"32-bit big-endian mono", Encoding::kS32Be, 1, Verdict::kBigEndian, 32, ""},
      {"float mono", Encoding::kF32, 1, Verdict::kFloat, 32, "little-endian"},
      {"float stereo", Encoding::kF32, 2, Verdict::kFloat, 32, "little-endian"},
      {"big-endian float stereo", Encoding::kF32Be, 2, Verdict::kFloat, 32, "big-endian"},
  };
  const auto sound = Sound(44'100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wav::PcmGuess guess = GuessOf(Encode(sound, c.channels, c.encoding));
    EXPECT_EQ(guess.verdict, c.verdict);
    EXPECT_EQ(guess.channels, c.channels);
    EXPECT_EQ(guess.bits, c.bits);
    EXPECT_EQ(guess.format, c.format);
    if (c.eitherOfTwo) {
      EXPECT_EQ(guess.confidence, 0.5);
    } else {
      EXPECT_GT(guess.confidence, 0.5);
      EXPECT_LE(guess.confidence, 1.0);
    }
  }
}

// Both channels the same, as a mono recording copied to two: still two.
TEST(PcmGuess, TellsTwoEqualChannelsFromOne) {
  auto sound = Sound(44'100);
  for (auto& frame : sound) frame[1] = frame[0];
  for (const Encoding encoding : {Encoding::kU8, Encoding::kS16, Encoding::kS24, Encoding::kF32}) {
    const wav::PcmGuess guess = GuessOf(Encode(sound, 2, encoding));
    EXPECT_EQ(guess.channels, 2) << "encoding " << static_cast<int>(encoding);
  }
}

// A signature at the start names the format, whatever the bytes after it.
TEST(PcmGuess, NamesContainersAndCompressedFormatsByTheirSignature) {
  struct Case {
    // A std::string built with an explicit length, since many signatures hold zero bytes that
    // would end a plain C string. Some literals are split in two because a hex escape takes in
    // every hex digit after it: "\x00" followed directly by "AIFF" would read the A as part of the
    // escape.
    std::string start;
    const char* format;
  };
  // Two MPEG-1 layer III frames of 128 kbit/s at 44,100 Hz: 417 bytes each.
  std::string mpeg = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\x55');
  // Doubling puts the second frame header at offset 417, just where the first frame of 4 + 413
  // bytes ends.
  mpeg += mpeg;
  const Case cases[] = {
      {std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), "WAV (RIFF)"},
      {std::string("RIFF\x24\x00\x00\x00"
                   "AVI LIST",
                   16),
       "RIFF"},
      {std::string("RF64\xFF\xFF\xFF\xFFWAVEds64", 16), "WAV (RF64)"},
      {std::string("BW64\xFF\xFF\xFF\xFFWAVEds64", 16), "WAV (BW64)"},
      {std::string("RIFX\x00\x00\x00\x24WAVEfmt ", 16), "WAV (RIFX, big-endian)"},
      {std::string("FORM\x00\x00\x10\x00"
                   "AIFFCOMM",
                   16),
       "AIFF"},
      {std::string("FORM\x00\x00\x10\x00"
                   "AIFCFVER",
                   16),
       "AIFF-C"},
      {std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10), "an ID3 tag (MP3)"},
      {mpeg, "MPEG audio"},
      {std::string("OggS\x00\x02", 6), "Ogg"},
      {std::string("fLaC\x00\x00\x00\x22", 8), "FLAC"},
      {std::string("\x00\x00\x00\x20"
                   "ftypM4A ",
                   12),
       "MP4 (ftyp)"},
      {std::string("PK\x03\x04\x14\x00", 6), "ZIP"},
      {std::string("\x1F\x8B\x08\x00", 4), "gzip"},
      {std::string("\xFD"
                   "7zXZ\x00\x00\x04",
                   7),
       "xz"},
  };
  // Real 16-bit stereo sound follows each signature, so the verdict can only come out right if the
  // signature is taken before the samples are judged.
  const Bytes sound = Encode(Sound(22'050), 2, Encoding::kS16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Bytes bytes(c.start.begin(), c.start.end());
    bytes.insert(bytes.end(), sound.begin(), sound.end());
    const wav::PcmGuess guess = GuessOf(bytes);
    EXPECT_EQ(guess.verdict, Verdict::kSignature);
    EXPECT_EQ(guess.format, c.format);
    // A signature verdict carries no confidence, as that figure belongs to the guess from samples.
    EXPECT_EQ(guess.confidence, 0);
  }
}

// Sound may start with bytes that look like one MPEG frame header; only a
// second one where the first frame ends makes it MPEG audio.
TEST(PcmGuess, TakesOneMpegFrameHeaderForSound) {
  Bytes bytes = Encode(Sound(22'050), 2, Encoding::kS16);
  const std::array<std::uint8_t, 4> header{0xFF, 0xFB, 0x90, 0x64};
  // The four bytes replace exactly one frame of 16-bit stereo, so the sound after them keeps its
  // alignment. At offset 417 there is still sound, not another header.
  std::copy(header.begin(), header.end(), bytes.begin());
  const wav::PcmGuess guess = GuessOf(bytes);
  EXPECT_EQ(guess.verdict, Verdict::kPcm);
  EXPECT_EQ(guess.channels, 2);
  EXPECT_EQ(guess.bits, 16);
}

TEST(PcmGuess, IsUnsureOfTooFewBytesSilenceAndNoise) {
  Bytes noise(100'000);
  std::uint32_t seed = 99;
  for (std::uint8_t& byte : noise) {
    seed = seed * 1'664'525U + 1'013'904'223U;
    // The top byte is taken, because the lowest byte of this generator repeats every 256 steps and
    // would give the noise a pattern.
    byte = static_cast<std::uint8_t>(seed >> 24U);
  }
  // These are whole frames of real sound, so only their number can make the guess unsure.
  Bytes almost = Encode(Sound(1'023), 1, Encoding::kS32);  // 4,092 bytes
  struct Case {
    const char* name;
    Bytes bytes;
    Unsure why;
  };
  const Case cases[] = {
      {"empty", {}, Unsure::kTooShort},
      {"4,092 bytes of sound", almost, Unsure::kTooShort},
      {"zeros", Bytes(300'000, 0), Unsure::kSilent},
      {"8-bit silence", Bytes(50'000, 0x80), Unsure::kSilent},
      {"noise", noise, Unsure::kNoise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wav::PcmGuess guess = GuessOf(c.bytes);
    EXPECT_EQ(guess.verdict, Verdict::kUnsure);
    EXPECT_EQ(guess.why, c.why);
    EXPECT_EQ(guess.confidence, 0);
  }
}

// Recordings that Debian ships (alsa-utils' voice, sound-icons' instruments)
// and espeak-ng's speech, turned into raw sound by sox: the sounds that
// fooled the guess. A missing tool or recording skips its test.
using testing_support::Installed;

constexpr const char* kVoice = "/usr/share/sounds/alsa/Front_Center.wav";
constexpr const char* kCembalo = "/usr/share/sounds/sound-icons/cembalo-11.wav";
constexpr const char* kCat = "/usr/share/sounds/sound-icons/gummy-cat-2.wav";
constexpr const char* kPiano = "/usr/share/sounds/sound-icons/electric-piano-3.wav";
constexpr const char* kGlass = "/usr/share/sounds/sound-icons/glass-water-1.wav";
constexpr const char* kSpeech = "espeak-ng";

// Why recordings cannot be made here, or empty.
std::string MissingFor(const std::vector<std::string>& recordings) {
  for (const char* program : {"sox", "espeak-ng"}) {
    if (!Installed(program)) return std::string(program) + " is not installed (tools/deps.sh installs it)";
  }
  for (const std::string& path : recordings) {
    if (path != kSpeech && !std::filesystem::exists(path))
      return path + " is missing (alsa-utils and sound-icons ship it)";
  }
  return "";
}

// A recording as sox writes it raw in `format` (its encoding, width and
// channels) through `effects`; kSpeech is espeak-ng's voice.
Bytes Raw(const std::string& recording, const std::string& format, const std::string& effects = "") {
  const TempDir dir;
  std::string source = recording;
  if (recording == kSpeech) {
    source = (dir / "speech.wav").string();
    const std::string speak = "espeak-ng -w '" + source + "' 'A header in front of any file makes it a sound file.'";
    EXPECT_EQ(std::system(speak.c_str()), 0) << speak;
  }
  const std::string convert =
      "sox '" + source + "' -t raw " + format + " '" + (dir / "out.raw").string() + "' " + effects;
  EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
  return testing_support::ReadFile(dir / "out.raw");
}

std::vector<std::int16_t> Samples16(const Bytes& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8U));
  }
  return samples;
}

Bytes Bytes16(const std::vector<std::int16_t>& samples) {
  Bytes bytes;
  for (const std::int16_t sample : samples) PutInteger(bytes, sample, 2, false);
  return bytes;
}

// Stereo of which one channel is digital silence is stereo: in 24 and 32
// bits no wider layout exists, and in 8 and 16 bits the wider reading holds
// a high byte or half that never changes, which sound does not. Only 16-bit
// stereo whose first channel is silent is the very bytes of 16-bit sound
// widened to 32 bits: either plays the same, and the guess is half sure or
// unsure.
TEST(PcmGuessOfRecordings, KeepsStereoOfWhichOneChannelIsSilent) {
  const std::vector<std::string> recordings = {kVoice, kCembalo, kSpeech};
  if (const std::string missing = MissingFor(recordings); !missing.empty()) GTEST_SKIP() << missing;
  for (const std::string& recording : recordings) {
    for (const int bits : {8, 16, 24, 32}) {
      for (const bool firstSilent : {false, true}) {
        SCOPED_TRACE(recording + ", " + std::to_string(bits) + " bits, " + (firstSilent ? "first" : "second") +
                     " channel silent");
        const std::string encoding = bits == 8 ? "-e unsigned" : "-e signed";
        const wav::PcmGuess guess =
            GuessOf(Raw(recording, encoding + " -b " + std::to_string(bits), firstSilent ? "remix 0 1" : "remix 1 0"));
        if (bits == 16 && firstSilent) {
          // Or unsure, where a short sound in 32 bits reads alike in one
          // channel and in two.
          if (guess.verdict == Verdict::kUnsure) continue;
          EXPECT_EQ(guess.verdict, Verdict::kPcm);
          EXPECT_EQ(guess.channels, 1);
          EXPECT_EQ(guess.bits, 32);
          EXPECT_EQ(guess.confidence, 0.5);
        } else {
          EXPECT_EQ(guess.verdict, Verdict::kPcm);
          EXPECT_EQ(guess.channels, 2);
          EXPECT_EQ(guess.bits, bits);
          EXPECT_GT(guess.confidence, 0.5);
        }
      }
    }
  }
}

// 16-bit sound of 8-bit resolution with a dither of -1 to 1: its low bytes
// take three values while its high bytes span the sound. Read the wrong way
// round, those few values would make a cheap high byte.
TEST(PcmGuessOfRecordings, TakesTheByteOfAFewValuesBesideOneThatSpansForTheLowByte) {
  const std::vector<std::string> recordings = {kVoice, kPiano, kGlass};
  if (const std::string missing = MissingFor(recordings); !missing.empty()) GTEST_SKIP() << missing;
  for (const std::string& recording : recordings) {
    SCOPED_TRACE(recording);
    const Bytes coarse = Raw(recording, "-e signed -b 8 -c 1");
    std::vector<std::int16_t> samples;
    std::uint32_t seed = 7;
    for (const std::uint8_t byte : coarse) {
      seed = seed * 1'664'525U + 1'013'904'223U;
      const int dither = static_cast<int>(seed >> 30U) % 3 - 1;
      samples.push_back(
          static_cast<std::int16_t>(std::clamp(static_cast<std::int8_t>(byte) * 256 + dither, -32'768, 32'767)));
    }
    const wav::PcmGuess guess = GuessOf(Bytes16(samples));
    EXPECT_EQ(guess.verdict, Verdict::kPcm);
    EXPECT_EQ(guess.channels, 1);
    EXPECT_EQ(guess.bits, 16);
    EXPECT_GT(guess.confidence, 0.5);
  }
}

// A recording beside a burst of white noise at half of full scale, in either
// channel: the two channels differ, as the odd and even samples of one
// channel never do, and no likeness of neighbours tells.
TEST(PcmGuessOfRecordings, TellsStereoOfUnlikeChannels) {
  const std::vector<std::string> recordings = {kCembalo, kCat};
  if (const std::string missing = MissingFor(recordings); !missing.empty()) GTEST_SKIP() << missing;
  for (const std::string& recording : recordings) {
    const std::vector<std::int16_t> sound = Samples16(Raw(recording, "-e signed -b 16 -c 1"));
    std::vector<std::int16_t> burst(sound.size());
    std::uint32_t seed = 3;
    for (std::size_t i = sound.size() / 3; i < 2 * sound.size() / 3; ++i) {
      seed = seed * 1'664'525U + 1'013'904'223U;
      burst[i] = static_cast<std::int16_t>((static_cast<std::int32_t>(seed >> 16U) - 32'768) / 2);
    }
    for (const bool noiseFirst : {false, true}) {
      SCOPED_TRACE(recording + (noiseFirst ? ", the noise first" : ", the noise second"));
      std::vector<std::int16_t> frames;
      for (std::size_t i = 0; i < sound.size(); ++i) {
        frames.push_back(noiseFirst ? burst[i] : sound[i]);
        frames.push_back(noiseFirst ? sound[i] : burst[i]);
      }
      const wav::PcmGuess guess = GuessOf(Bytes16(frames));
      EXPECT_EQ(guess.verdict, Verdict::kPcm);
      EXPECT_EQ(guess.channels, 2);
      EXPECT_EQ(guess.bits, 16);
    }
  }
}

// Each sample twice, as a sound doubled to twice its rate, is the very
// bytes of two equal channels at its own rate: either reading plays right,
// and the guess says that it can be no more than half sure.
TEST(PcmGuessOfRecordings, IsHalfSureOfSamplesRepeatedInPairs) {
  const std::vector<std::string> recordings = {kVoice, kPiano, kSpeech};
  if (const std::string missing = MissingFor(recordings); !missing.empty()) GTEST_SKIP() << missing;
  for (const std::string& recording : recordings) {
    SCOPED_TRACE(recording);
    std::vector<std::int16_t> doubled;
    for (const std::int16_t sample : Samples16(Raw(recording, "-e signed -b 16 -c 1"))) {
      doubled.insert(doubled.end(), {sample, sample});
    }
    const wav::PcmGuess guess = GuessOf(Bytes16(doubled));
    EXPECT_EQ(guess.verdict, Verdict::kPcm);
    EXPECT_EQ(guess.bits, 16);
    EXPECT_GT(guess.confidence, 0);
    EXPECT_LE(guess.confidence, 0.5);
  }
}

// Each place is an offset and a size. Up to 4 * 61,440 = 245,760 bytes the blocks follow one
// another and the last is cut to what remains: 130,000 - 122,880 = 7,120.
TEST(GuessPlaces, ReadsTheWholeOfASmallFileAndFourBlocksOfALargeOne) {
  using Places = std::vector<wav::GuessPlace>;
  EXPECT_EQ(wav::GuessPlaces(0), Places{});
  EXPECT_EQ(wav::GuessPlaces(100), (Places{{0, 100}}));
  EXPECT_EQ(wav::GuessPlaces(130'000), (Places{{0, 61'440}, {61'440, 61'440}, {122'880, 7'120}}));
  EXPECT_EQ(wav::GuessPlaces(245'760), (Places{{0, 61'440}, {61'440, 61'440}, {122'880, 61'440}, {184'320, 61'440}}));
  // One byte more: blocks at whole multiples of 24 bytes, the last one
  // ending fewer than 24 bytes before the end.
  EXPECT_EQ(wav::GuessPlaces(245'761), (Places{{0, 61'440}, {61'440, 61'440}, {122'880, 61'440}, {184'320, 61'440}}));
  // The last block could start at 1,000,000 - 61,440 = 938,560 at the latest, which rounds down to
  // 938,544, a multiple of 24. The middle blocks start at one and two thirds of that, rounded down
  // likewise: 312,848 to 312,840 and 625,696 to 625,680. As 24 is divisible by 1, 2, 3, 4, 6 and
  // 8, each block starts on a frame boundary for one or two channels of 8 to 32 bits.
  EXPECT_EQ(wav::GuessPlaces(1'000'000),
            (Places{{0, 61'440}, {312'840, 61'440}, {625'680, 61'440}, {938'544, 61'440}}));
  // 8 GiB puts three of the offsets or ends beyond 32 bits, so arithmetic in a narrower type would
  // show here.
  const std::int64_t large = std::int64_t{8} << 30U;
  EXPECT_EQ(wav::GuessPlaces(large),
            (Places{{0, 61'440}, {2'863'291'032, 61'440}, {5'726'582'088, 61'440}, {8'589'873'144, 61'440}}));
}

// A sparse file of 8 GiB, with sound only where the guess reads: the guess
// finds it there, and reads nothing else.
TEST(GuessCommand, GuessesALargeFileFromItsBlocks) {
  const TempDir dir;
  const std::filesystem::path path = dir / "long.raw";
  const std::int64_t length = std::int64_t{8} << 30U;
  WriteFile(path, {});
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length));
  // 20,000 frames of 6 bytes are 120,000 bytes, more than the 61,440 that any one place takes, so
  // the writes below stay inside the buffer.
  const Bytes sound = Encode(Sound(20'000), 2, Encoding::kS24);
  {
    // Opened for both input and output, since output alone would truncate the file and lose its
    // length. The block closes the stream, so that its buffered bytes are in the file before the
    // command reads it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (const wav::GuessPlace& place : wav::GuessPlaces(length)) {
      file.seekp(place.offset);
      // Every block gets the same opening of the sound, 61,440 / 6 = 10,240 whole frames.
      file.write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(place.size));
    }
    ASSERT_TRUE(file.good());
  }
  RecordingHost host;
  wav::PcmGuess guess;
  ASSERT_TRUE(commands::RunGuessCommand(path.string(), guess, host));
  EXPECT_EQ(guess.verdict, Verdict::kPcm);
  EXPECT_EQ(guess.channels, 2);
  EXPECT_EQ(guess.bits, 24);
}

TEST(GuessCommand, TellsWhyAFileCannotBeGuessed) {
  const TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string reason;
  };
  // A FIFO is refused without being opened, which would let its waiting
  // writer go on.
  const testing_support::WaitingFifoWriter writer(dir / "fifo");
  const Case cases[] = {
      {"missing", std::generic_category().message(ENOENT)},
      {"fifo", "Not a regular file"},
      {"folder", std::generic_category().message(EISDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    wav::PcmGuess guess;
    EXPECT_FALSE(commands::RunGuessCommand((dir / c.name).string(), guess, host));
    ASSERT_EQ(host.kinds, std::vector<commands::MessageKind>{commands::MessageKind::kNoInput});
    EXPECT_EQ(host.reasons.front().message(), c.reason);
  }
  EXPECT_FALSE(writer.Opened());
}

TEST(GuessRefusal, RefusesAllButPcmAndLittleEndianFloatAndSaysWhy) {
  const wav::PcmGuess pcm{Verdict::kPcm, Unsure::kNone, "", 2, 16, 1.0};
  EXPECT_EQ(commands::GuessRefusal(pcm), "");
  const wav::PcmGuess ogg{Verdict::kSignature, Unsure::kNone, "Ogg", 0, 0, 0};
  EXPECT_EQ(commands::GuessRefusal(ogg), "it looks like Ogg, not raw PCM; nothing was written");
  const wav::PcmGuess big{Verdict::kBigEndian, Unsure::kNone, "", 1, 24, 0.8};
  EXPECT_EQ(commands::GuessRefusal(big),
            "it looks like big-endian PCM, 1 channel of 24 bits, which a PCM header cannot describe; nothing was "
            "written");
  // Float has a header of its own, little-endian only.
  const wav::PcmGuess little{Verdict::kFloat, Unsure::kNone, "little-endian", 2, 32, 0.99};
  EXPECT_EQ(commands::GuessRefusal(little), "");
  const wav::PcmGuess bigFloat{Verdict::kFloat, Unsure::kNone, "big-endian", 1, 32, 0.99};
  EXPECT_EQ(commands::GuessRefusal(bigFloat),
            "it looks like 32-bit float (big-endian), 1 channel, which a PCM header cannot describe; nothing was "
            "written");
  const wav::PcmGuess silent{Verdict::kUnsure, Unsure::kSilent, "", 0, 0, 0};
  EXPECT_EQ(commands::GuessRefusal(silent), "the guess is unsure: silent, every byte the same; nothing was written");
}

}  // namespace
