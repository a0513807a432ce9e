// SPDX-License-Identifier: MIT
#include "wav/pcm_guess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "wav/little_endian.h"

namespace wav {
namespace {

// The bytes of one frame of every layout tried divide this: the blocks start
// at multiples of it, so that each reads whole frames from its first byte.
constexpr std::int64_t kFrameMultiple = 24;

// A layout of samples that the statistics try.
struct Layout {
  std::uint16_t channels;
  std::uint16_t bits;
  bool bigEndian;
  bool isFloat = false;
  std::size_t FrameBytes() const { return std::size_t{channels} * bits / 8; }
};

constexpr std::array<Layout, 14> kLayouts = {{
    {1, 8, false},
    {2, 8, false},
    {1, 16, false},
    {2, 16, false},
    {1, 24, false},
    {2, 24, false},
    {1, 32, false},
    {2, 32, false},
    {1, 16, true},
    {2, 16, true},
    {1, 24, true},
    {2, 24, true},
    {1, 32, true},
    {2, 32, true},
}};

// The residuals are scored in segments of this many bytes (whole frames of
// every layout), each with the predictor that suits it best, as sound
// changes its character over time.
constexpr std::size_t kSegmentBytes = 6'144;

// A winner whose code is shorter than that of the best layout of another
// width or byte order by less than this share is not told apart from it;
// by kSureShare or more, it is sure.
constexpr double kCloseShare = 0.03;
constexpr double kSureShare = 0.2;
// Bits per byte from which the best layout predicts no better than noise:
// bytes that are all alike in their spread code in about 8.1 to 8.4 bits.
constexpr double kNoiseBitsPerByte = 7.5;

// Of 32-bit words read as floats, the share that must look like sound for
// the bytes to be float, and the fewest non-zero words that tell.
constexpr double kFloatShare = 0.95;
constexpr std::size_t kFloatMinWords = 256;

// The sample at `p` in the layout's width and byte order, signed; 8-bit
// samples are unsigned, with their middle at 128. A float sample is taken
// in steps of 24-bit sound, as its mantissa holds 24 bits.
std::int64_t SampleAt(const std::uint8_t* p, const Layout& layout) {
  const std::size_t width = layout.bits / 8U;
  if (width == 1) return std::int64_t{p[0]} - 128;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t from = layout.bigEndian ? width - 1 - i : i;
    value |= std::uint64_t{p[from]} << (8 * i);
  }
  if (layout.isFloat) {
    const auto sample = std::bit_cast<float>(static_cast<std::uint32_t>(value));
    constexpr float kLimit = 16.0F;
    if (!(std::fabs(sample) <= kLimit)) return 0;  // not a number, or far out of range
    return static_cast<std::int64_t>(std::lround(static_cast<double>(sample) * 0x1p23));
  }
  const std::uint64_t sign = std::uint64_t{1} << (layout.bits - 1U);
  return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
}

// A residual folded onto the unsigned numbers: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
std::uint64_t Folded(std::int64_t residual) {
  return residual < 0 ? (static_cast<std::uint64_t>(-(residual + 1)) << 1U) | 1U
                      : static_cast<std::uint64_t>(residual) << 1U;
}

// The bits of an ideal code for one value of a geometric distribution of
// mean `mean`: what an adaptive Rice code of residuals of that mean nears.
double GeometricBits(double mean) {
  if (mean <= 0) return 0;
  return (mean + 1) * std::log2(mean + 1) - mean * std::log2(mean);
}

// The predictors of a sample: of the channel alone, orders 0 to 2, and of
// the second channel from the first, the difference alone and its change.
constexpr std::size_t kPredictors = 5;

// Bits and bytes of a layout's code over some blocks, and of each channel's.
struct Cost {
  double bits = 0;
  std::size_t bytes = 0;
  /// A channel held one value throughout each segment.
  std::array<bool, 2> constant{true, true};
  std::array<double, 2> channelBits{};
  std::size_t samples = 0;  ///< of each channel
  double BitsPerByte() const { return bytes == 0 ? 0 : bits / static_cast<double>(bytes); }

  /// Whether one of two channels is what the low bytes of wider samples, or
  /// their padding, look like when read as a channel of their own: it holds
  /// one value throughout, or it codes in as many bits as the noise of its
  /// width while the other channel is sound. 16-bit sound written as 32
  /// bits reads as two 16-bit channels, one of them zero, and codes in the
  /// same bits; 32-bit sound reads as a channel of noise beside a channel of
  /// its high halves.
  bool HoldsNoChannelOfSound(const Layout& layout) const {
    if (layout.channels != 2 || samples == 0) return false;
    if (constant[0] || constant[1]) return true;
    constexpr double kNoiseMargin = 0.5;  // noise of w bits codes in about w + 0.44
    constexpr double kSoundMargin = 4;
    const auto count = static_cast<double>(samples);
    const double noisy = std::max(channelBits[0], channelBits[1]) / count;
    const double sound = std::min(channelBits[0], channelBits[1]) / count;
    return noisy >= layout.bits - kNoiseMargin && sound < layout.bits - kSoundMargin;
  }
};

// Adds the code of one segment of whole frames in the layout.
void AddSegment(std::span<const std::uint8_t> segment, const Layout& layout, std::vector<std::int64_t>& samples,
                Cost& cost) {
  const std::size_t frameBytes = layout.FrameBytes();
  const std::size_t channels = layout.channels;
  const std::size_t frames = segment.size() / frameBytes;
  if (frames < 3) return;
  samples.resize(frames * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = SampleAt(&segment[i * (layout.bits / 8U)], layout);
  // Low bits that are zero in every sample of a channel carry nothing, as
  // in 16-bit sound written as 24 or 32 bits: they are left out of the
  // code, as FLAC leaves them.
  for (std::size_t c = 0; c < channels; ++c) {
    std::uint64_t any = 0;
    std::uint64_t differs = 0;
    for (std::size_t i = c; i < samples.size(); i += channels) {
      any |= static_cast<std::uint64_t>(samples[i]);
      differs |= static_cast<std::uint64_t>(samples[i] ^ samples[c]);
    }
    if (differs != 0) cost.constant[c] = false;
    if (any == 0) continue;
    const int wasted = std::countr_zero(any);
    if (wasted == 0) continue;
    for (std::size_t i = c; i < samples.size(); i += channels) samples[i] >>= wasted;
  }

  std::array<std::array<std::uint64_t, kPredictors>, 2> sums{};
  for (std::size_t f = 2; f < frames; ++f) {
    const std::int64_t* now = &samples[f * channels];
    const std::int64_t* before = now - channels;
    const std::int64_t* earlier = before - channels;
    for (std::size_t c = 0; c < channels; ++c) {
      sums[c][0] += Folded(now[c]);
      sums[c][1] += Folded(now[c] - before[c]);
      sums[c][2] += Folded(now[c] - 2 * before[c] + earlier[c]);
    }
    if (channels == 2) {
      sums[1][3] += Folded(now[1] - now[0]);
      sums[1][4] += Folded((now[1] - now[0]) - (before[1] - before[0]));
    }
  }
  const auto counted = static_cast<double>(frames - 2);
  for (std::size_t c = 0; c < channels; ++c) {
    const std::size_t tried = c == 0 ? 3 : kPredictors;
    const std::uint64_t best = *std::min_element(sums[c].begin(), sums[c].begin() + static_cast<std::ptrdiff_t>(tried));
    const double bits = counted * GeometricBits(static_cast<double>(best) / counted);
    cost.bits += bits;
    cost.channelBits[c] += bits;
  }
  cost.samples += frames - 2;
  cost.bytes += (frames - 2) * frameBytes;
}

Cost CostOf(std::span<const std::span<const std::uint8_t>> blocks, const Layout& layout) {
  Cost cost;
  std::vector<std::int64_t> samples;
  for (const std::span<const std::uint8_t> block : blocks) {
    for (std::size_t at = 0; at < block.size(); at += kSegmentBytes) {
      AddSegment(block.subspan(at, std::min(kSegmentBytes, block.size() - at)), layout, samples, cost);
    }
  }
  return cost;
}

// How many 32-bit words look like float sound, in one byte order.
struct FloatWords {
  std::size_t nonZero = 0;
  std::size_t plausible = 0;
};

float FloatAt(std::span<const std::uint8_t> block, std::size_t at, bool bigEndian) {
  auto word = static_cast<std::uint32_t>(LittleEndianAt(block, at, 4));
  if (bigEndian) word = __builtin_bswap32(word);
  return std::bit_cast<float>(word);
}

FloatWords CountFloatWords(std::span<const std::span<const std::uint8_t>> blocks, bool bigEndian) {
  // Sound in float lies within a few times full scale, 1.0, and above the
  // quietest steps of 24-bit sound; integer samples read as floats are tiny,
  // huge or not numbers at all, but for a narrow band of loud samples.
  constexpr float kLeast = 0x1p-30F;
  constexpr float kMost = 8.0F;
  FloatWords words;
  for (const std::span<const std::uint8_t> block : blocks) {
    for (std::size_t at = 0; at + 4 <= block.size(); at += 4) {
      const float value = FloatAt(block, at, bigEndian);
      if (value == 0) continue;
      ++words.nonZero;
      const float size = std::fabs(value);
      if (std::isfinite(value) && size >= kLeast && size <= kMost) ++words.plausible;
    }
  }
  return words;
}

// How much more a sample at an odd place differs from the sample after it
// than from the one before it, against both, from -1 to 1. In one channel
// both neighbours are alike to it, and this is near 0; in two channels of
// one sound the one before it is its frame's other channel, the closer.
double PairAsymmetry(std::span<const std::span<const std::uint8_t>> blocks, const Layout& layout) {
  const Layout mono{1, layout.bits, layout.bigEndian, layout.isFloat};
  const std::size_t width = layout.bits / 8U;
  double before = 0;
  double after = 0;
  for (const std::span<const std::uint8_t> block : blocks) {
    for (std::size_t at = width; at + 2 * width <= block.size(); at += 2 * width) {
      const std::int64_t now = SampleAt(&block[at], mono);
      before += std::fabs(static_cast<double>(now - SampleAt(&block[at - width], mono)));
      after += std::fabs(static_cast<double>(now - SampleAt(&block[at + width], mono)));
    }
  }
  return before + after == 0 ? 0 : (after - before) / (after + before);
}

// Whether samples are in 1 or 2 channels, from the bits per byte of the
// better count and of the other: the better, when it stands apart; else
// what PairAsymmetry shows; 0 when neither tells.
std::uint16_t ChannelsOf(std::span<const std::span<const std::uint8_t>> blocks, const Layout& better, double betterBits,
                         double otherBits) {
  constexpr double kApart = 0.08;
  constexpr double kStereo = 0.05;
  constexpr double kMono = 0.02;
  if (otherBits > 0 && (otherBits - betterBits) / otherBits >= kApart) return better.channels;
  const double asymmetry = PairAsymmetry(blocks, better);
  if (asymmetry >= kStereo) return 2;
  if (std::fabs(asymmetry) <= kMono) return 1;
  return 0;
}

bool AllAlike(std::span<const std::span<const std::uint8_t>> blocks) {
  const auto some = std::find_if(blocks.begin(), blocks.end(), [](auto block) { return !block.empty(); });
  if (some == blocks.end()) return true;
  const std::uint8_t first = some->front();
  return std::all_of(blocks.begin(), blocks.end(), [first](std::span<const std::uint8_t> block) {
    return std::all_of(block.begin(), block.end(), [first](std::uint8_t byte) { return byte == first; });
  });
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  if (bytes.size() < at + text.size()) return false;
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The length of the MPEG audio frame whose header starts at `at`, with the
// header's version, layer and rate; 0 where no valid header starts there.
struct MpegFrame {
  std::size_t length = 0;
  unsigned version = 0;
  unsigned layer = 0;
  unsigned rateIndex = 0;
};

MpegFrame MpegFrameAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (bytes.size() < at + 4) return {};
  const std::uint8_t* h = &bytes[at];
  if (h[0] != 0xFF || (h[1] & 0xE0U) != 0xE0U) return {};
  const unsigned version = (h[1] >> 3U) & 3U;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const unsigned layer = (h[1] >> 1U) & 3U;    // 0: reserved, 1: III, 2: II, 3: I
  const unsigned bitrateIndex = h[2] >> 4U;
  const unsigned rateIndex = (h[2] >> 2U) & 3U;
  const unsigned padding = (h[2] >> 1U) & 1U;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return {};
  // Kilobits a second, by version 1 or 2 (and 2.5), layer I, II, III.
  static constexpr std::array<std::array<std::array<unsigned, 15>, 3>, 2> kBitrates = {{
      {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
      {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
  }};
  static constexpr std::array<unsigned, 3> kRates = {44'100, 48'000, 32'000};
  const bool first = version == 3;
  const unsigned rate = kRates[rateIndex] >> (first ? 0U : version == 2 ? 1U : 2U);
  const unsigned bitrate = kBitrates[first ? 0 : 1][3 - layer][bitrateIndex] * 1000;
  std::size_t length = 0;
  if (layer == 3) {
    length = std::size_t{12U * bitrate / rate + padding} * 4;
  } else {
    const unsigned perFrame = layer == 1 && !first ? 72 : 144;
    length = perFrame * bitrate / rate + padding;
  }
  return {length, version, layer, rateIndex};
}

bool TwoMpegFrames(std::span<const std::uint8_t> start) {
  const MpegFrame one = MpegFrameAt(start, 0);
  if (one.length < 4) return false;
  const MpegFrame two = MpegFrameAt(start, one.length);
  return two.length != 0 && two.version == one.version && two.layer == one.layer && two.rateIndex == one.rateIndex;
}

}  // namespace

std::vector<GuessPlace> GuessPlaces(std::int64_t length) {
  std::vector<GuessPlace> places;
  constexpr auto kBlock = static_cast<std::int64_t>(kGuessBlockSize);
  constexpr auto kAll = static_cast<std::int64_t>(kGuessBlockSize * kGuessBlocks);
  if (length <= kAll) {
    for (std::int64_t at = 0; at < length; at += kBlock) {
      places.push_back({at, static_cast<std::size_t>(std::min(kBlock, length - at))});
    }
    return places;
  }
  const std::int64_t lastStart = (length - kBlock) / kFrameMultiple * kFrameMultiple;
  for (std::size_t i = 0; i < kGuessBlocks; ++i) {
    const std::int64_t at =
        lastStart * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(kGuessBlocks - 1) / kFrameMultiple;
    places.push_back({at * kFrameMultiple, kGuessBlockSize});
  }
  return places;
}

std::string SignatureOf(std::span<const std::uint8_t> start) {
  const bool wave = StartsWith(start, 8, "WAVE");
  if (StartsWith(start, 0, "RIFF")) return wave ? "WAV (RIFF)" : "RIFF";
  if (StartsWith(start, 0, "RF64")) return wave ? "WAV (RF64)" : "RF64";
  if (StartsWith(start, 0, "BW64")) return wave ? "WAV (BW64)" : "BW64";
  if (StartsWith(start, 0, "RIFX")) return wave ? "WAV (RIFX, big-endian)" : "RIFX";
  if (StartsWith(start, 0, "FORM")) {
    if (StartsWith(start, 8, "AIFF")) return "AIFF";
    if (StartsWith(start, 8, "AIFC")) return "AIFF-C";
    return "IFF (FORM)";
  }
  if (StartsWith(start, 0, "ID3")) return "an ID3 tag (MP3)";
  if (StartsWith(start, 0, "OggS")) return "Ogg";
  if (StartsWith(start, 0, "fLaC")) return "FLAC";
  if (StartsWith(start, 4, "ftyp")) return "MP4 (ftyp)";
  if (StartsWith(start, 0, "PK\x03\x04") || StartsWith(start, 0, "PK\x05\x06")) return "ZIP";
  if (StartsWith(start, 0, "\x1F\x8B\x08")) return "gzip";
  if (StartsWith(start, 0, std::string_view("\xFD\x37zXZ\0", 6))) return "xz";
  if (TwoMpegFrames(start)) return "MPEG audio";
  return "";
}

PcmGuess GuessPcm(std::span<const std::span<const std::uint8_t>> blocks, std::int64_t length) {
  PcmGuess guess;
  if (!blocks.empty()) {
    guess.format = SignatureOf(blocks.front());
    if (!guess.format.empty()) {
      guess.verdict = PcmGuess::Verdict::kSignature;
      return guess;
    }
  }
  std::size_t total = 0;
  for (const std::span<const std::uint8_t> block : blocks) total += block.size();
  if (total < kGuessMinBytes || length < static_cast<std::int64_t>(kGuessMinBytes)) {
    guess.why = PcmGuess::Unsure::kTooShort;
    return guess;
  }
  if (AllAlike(blocks)) {
    guess.why = PcmGuess::Unsure::kSilent;
    return guess;
  }

  for (const bool bigEndian : {false, true}) {
    const FloatWords words = CountFloatWords(blocks, bigEndian);
    if (words.nonZero < kFloatMinWords ||
        static_cast<double>(words.plausible) < kFloatShare * static_cast<double>(words.nonZero)) {
      continue;
    }
    const Layout mono{1, 32, bigEndian, true};
    const Layout stereo{2, 32, bigEndian, true};
    const Cost monoCost = CostOf(blocks, mono);
    const Cost stereoCost = CostOf(blocks, stereo);
    const bool stereoFirst = stereoCost.BitsPerByte() < monoCost.BitsPerByte();
    guess.channels =
        stereoCost.HoldsNoChannelOfSound(stereo)
            ? 1
            : ChannelsOf(blocks, stereoFirst ? stereo : mono, (stereoFirst ? stereoCost : monoCost).BitsPerByte(),
                         (stereoFirst ? monoCost : stereoCost).BitsPerByte());
    if (guess.channels == 0) {
      guess.why = PcmGuess::Unsure::kClose;
      return guess;
    }
    guess.verdict = PcmGuess::Verdict::kFloat;
    guess.format = bigEndian ? "big-endian" : "little-endian";
    guess.bits = 32;
    guess.confidence = static_cast<double>(words.plausible) / static_cast<double>(words.nonZero);
    return guess;
  }

  // Two channels of which one is no sound are most likely wider samples in
  // one channel: they are left out, so that the wider layout is told.
  std::array<double, kLayouts.size()> bitsPerByte{};
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    const Cost cost = CostOf(blocks, kLayouts[i]);
    bitsPerByte[i] = cost.BitsPerByte();
    if (!cost.HoldsNoChannelOfSound(kLayouts[i])) order.push_back(i);
  }
  // Ties go to the layout listed first: the same bytes, the same guess.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return bitsPerByte[a] < bitsPerByte[b]; });
  const std::size_t first = order.front();
  const Layout& winner = kLayouts[first];
  const double best = bitsPerByte[first];
  if (best >= kNoiseBitsPerByte) {
    guess.why = PcmGuess::Unsure::kNoise;
    return guess;
  }
  // The width and byte order stand apart from the best layout of another.
  const auto other = std::find_if(order.begin() + 1, order.end(), [&](std::size_t i) {
    return kLayouts[i].bits != winner.bits || kLayouts[i].bigEndian != winner.bigEndian;
  });
  const double next = other == order.end() ? 0 : bitsPerByte[*other];
  const double share = next > 0 ? (next - best) / next : 0;
  if (share < kCloseShare) {
    guess.why = PcmGuess::Unsure::kClose;
    return guess;
  }
  // The same samples in the other count of channels, unless it was left out.
  const auto twin = std::find_if(order.begin() + 1, order.end(), [&](std::size_t i) {
    return kLayouts[i].bits == winner.bits && kLayouts[i].bigEndian == winner.bigEndian;
  });
  const std::uint16_t channels =
      twin == order.end() ? winner.channels : ChannelsOf(blocks, winner, bitsPerByte[first], bitsPerByte[*twin]);
  if (channels == 0) {
    guess.why = PcmGuess::Unsure::kClose;
    return guess;
  }
  guess.verdict = winner.bigEndian ? PcmGuess::Verdict::kBigEndian : PcmGuess::Verdict::kPcm;
  guess.channels = channels;
  guess.bits = winner.bits;
  guess.confidence = std::min(1.0, share / kSureShare);
  return guess;
}

std::string_view UnsureText(PcmGuess::Unsure why) {
  switch (why) {
    case PcmGuess::Unsure::kNone:
      return "";
    case PcmGuess::Unsure::kTooShort:
      return "too short to tell, under 4096 bytes";
    case PcmGuess::Unsure::kSilent:
      return "silent, every byte the same";
    case PcmGuess::Unsure::kNoise:
      return "no layout reads as sound, as with compressed, encrypted or random bytes";
    case PcmGuess::Unsure::kClose:
      return "no layout stands out from the others";
  }
  return "";
}

std::string GuessText(const PcmGuess& guess) {
  const std::string layout = std::to_string(guess.channels) + (guess.channels == 1 ? " channel" : " channels") +
                             " of " + std::to_string(guess.bits) + " bits";
  switch (guess.verdict) {
    case PcmGuess::Verdict::kPcm:
      return "PCM, " + layout + (guess.bits == 8 ? " unsigned" : " signed little-endian");
    case PcmGuess::Verdict::kSignature:
      return guess.format;
    case PcmGuess::Verdict::kBigEndian:
      return "big-endian PCM, " + layout;
    case PcmGuess::Verdict::kFloat:
      return "32-bit float (" + guess.format + "), " + std::to_string(guess.channels) +
             (guess.channels == 1 ? " channel" : " channels");
    case PcmGuess::Verdict::kUnsure:
      return std::string(UnsureText(guess.why));
  }
  return "";
}

}  // namespace wav
