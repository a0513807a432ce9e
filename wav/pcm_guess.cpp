// SPDX-License-Identifier: MIT
#include "wav/pcm_guess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "text/numbers.h"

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

// A residual folded onto the unsigned numbers: 0, -1, 1, -2, ... as 0, 1,
// 2, 3, ..., without a branch.
template <typename T>
std::make_unsigned_t<T> Folded(T residual) {
  using Unsigned = std::make_unsigned_t<T>;
  constexpr unsigned kSignShift = sizeof(T) * 8 - 1;
  return static_cast<Unsigned>(static_cast<Unsigned>(residual) << 1U) ^ static_cast<Unsigned>(residual >> kSignShift);
}

// The bits of an ideal code for one value of a geometric distribution of
// mean `mean`: what an adaptive Rice code of residuals of that mean nears.
double GeometricBits(double mean) {
  if (mean <= 0) return 0;
  return (mean + 1) * std::log2(mean + 1) - mean * std::log2(mean);
}

// The bits of an ideal code of `count` values of the mean residual
// sum / count, low bits that are zero in every sample left out, as FLAC
// leaves them out (16-bit sound written as 24 or 32 bits).
double CodeBits(std::uint64_t sum, std::size_t count, std::uint64_t anyBits) {
  const int wasted = anyBits == 0 ? 0 : std::countr_zero(anyBits);
  const auto counted = static_cast<double>(count);
  return counted * GeometricBits(std::ldexp(static_cast<double>(sum) / counted, -wasted));
}

// The byte values seen at each place of kFrameMultiple bytes. The blocks
// and their segments start at multiples of it, so that each place is one
// byte of one channel's samples in every layout.
struct BytePlaces {
  std::array<std::bitset<256>, kFrameMultiple> seen;

  /// The values that one byte of a channel's samples takes; `significance`
  /// 0 is its least significant byte.
  std::bitset<256> ValuesOf(const Layout& layout, std::size_t channel, std::size_t significance) const {
    const std::size_t width = layout.bits / 8U;
    const std::size_t place = channel * width + (layout.bigEndian ? width - 1 - significance : significance);
    std::bitset<256> values;
    for (std::size_t at = place; at < seen.size(); at += layout.FrameBytes()) values |= seen[at];
    return values;
  }
  /// Whether a channel holds one value throughout; `zero`: the value 0.
  bool Constant(const Layout& layout, std::size_t channel, bool zero) const {
    for (std::size_t k = 0; k < layout.bits / 8U; ++k) {
      const std::bitset<256> values = ValuesOf(layout, channel, k);
      if (values.count() != 1 || (zero && !values.test(0))) return false;
    }
    return true;
  }
};

BytePlaces PlacesOf(std::span<const std::span<const std::uint8_t>> blocks) {
  constexpr auto kGroup = static_cast<std::size_t>(kFrameMultiple);
  std::array<std::array<bool, 256>, kGroup> marks{};
  for (const std::span<const std::uint8_t> block : blocks) {
    std::size_t at = 0;
    for (; at + kGroup <= block.size(); at += kGroup) {
      for (std::size_t place = 0; place < kGroup; ++place) marks[place][block[at + place]] = true;
    }
    for (std::size_t place = 0; at + place < block.size(); ++place) marks[place][block[at + place]] = true;
  }
  BytePlaces places;
  for (std::size_t place = 0; place < kGroup; ++place) {
    for (std::size_t value = 0; value < marks[place].size(); ++value) places.seen[place][value] = marks[place][value];
  }
  return places;
}

// Bits and bytes of a layout's code over some blocks, and of each channel's.
struct Cost {
  double bits = 0;
  std::size_t bytes = 0;
  std::array<double, 2> channelBits{};
  std::size_t samples = 0;  ///< of each channel
  /// The difference of the two channels' bits, segment by segment.
  double unlikeBits = 0;
  /// The two channels hold the same samples throughout.
  bool identical = true;
  double BitsPerByte() const { return bytes == 0 ? 0 : bits / static_cast<double>(bytes); }

  /// Whether one of two channels codes in as many bits as the noise of its
  /// width while the other is sound, as the low halves of 32-bit sound read
  /// as a channel of their own beside its high halves.
  bool HoldsNoiseBesideSound(const Layout& layout) const {
    if (layout.channels != 2 || samples == 0) return false;
    constexpr double kNoiseMargin = 0.5;  // noise of w bits codes in about w + 0.44
    constexpr double kSoundMargin = 4;
    const auto count = static_cast<double>(samples);
    const double noisy = std::max(channelBits[0], channelBits[1]) / count;
    const double sound = std::min(channelBits[0], channelBits[1]) / count;
    return noisy >= layout.bits - kNoiseMargin && sound < layout.bits - kSoundMargin;
  }
  /// How far the two channels' codes differ, in bits a sample: near 0 for
  /// the odd and even samples of one channel, which are alike throughout.
  double Unlikeness() const { return samples == 0 ? 0 : unlikeBits / static_cast<double>(samples); }
};

// The samples of one segment in one width and byte order, of a type wide
// enough for their residuals.
template <std::size_t kWidth, bool kBigEndian, typename T>
void DecodeIntegers(const std::uint8_t* bytes, std::size_t count, T* samples) {
  for (std::size_t i = 0; i < count; ++i, bytes += kWidth) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < kWidth; ++k) value |= std::uint32_t{bytes[kBigEndian ? kWidth - 1 - k : k]} << (8 * k);
    if constexpr (kWidth == 1) {
      samples[i] = static_cast<T>(static_cast<std::int32_t>(value) - 128);
    } else if constexpr (kWidth == 2) {
      samples[i] = static_cast<T>(static_cast<std::int16_t>(value));
    } else if constexpr (kWidth == 3) {
      samples[i] = static_cast<T>(static_cast<std::int32_t>(value << 8U) >> 8U);
    } else {
      samples[i] = static_cast<T>(static_cast<std::int32_t>(value));
    }
  }
}

template <typename T>
void Decode(std::span<const std::uint8_t> segment, const Layout& layout, std::size_t count, T* samples) {
  const std::uint8_t* bytes = segment.data();
  if (layout.isFloat) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<T>(SampleAt(bytes + 4 * i, layout));
    return;
  }
  switch (layout.bits / 8U) {
    case 1:
      return DecodeIntegers<1, false>(bytes, count, samples);
    case 2:
      return layout.bigEndian ? DecodeIntegers<2, true>(bytes, count, samples)
                              : DecodeIntegers<2, false>(bytes, count, samples);
    case 3:
      return layout.bigEndian ? DecodeIntegers<3, true>(bytes, count, samples)
                              : DecodeIntegers<3, false>(bytes, count, samples);
    default:
      return layout.bigEndian ? DecodeIntegers<4, true>(bytes, count, samples)
                              : DecodeIntegers<4, false>(bytes, count, samples);
  }
}

// Adds the code of one segment's samples read as one channel, predicted
// from those before it by orders 0 to 2, summed in `Sum`: 32 bits hold the
// sums of a segment of 8- and 16-bit samples.
template <typename Sum, typename T>
void AddMono(const T* x, std::size_t count, std::size_t width, Cost& cost) {
  using Unsigned = std::make_unsigned_t<T>;
  Sum own0 = 0;
  Sum own1 = 0;
  Sum own2 = 0;
  Unsigned any = static_cast<Unsigned>(x[0]) | static_cast<Unsigned>(x[1]);
  for (std::size_t i = 2; i < count; ++i) {
    const T now = x[i];
    const T before = x[i - 1];
    own0 += static_cast<Sum>(Folded(now));
    own1 += static_cast<Sum>(Folded(static_cast<T>(now - before)));
    own2 += static_cast<Sum>(Folded(static_cast<T>(now - 2 * before + x[i - 2])));
    any |= static_cast<Unsigned>(now);
  }
  const double bits = CodeBits(std::min({own0, own1, own2}), count - 2, any);
  cost.bits += bits;
  cost.channelBits[0] += bits;
  cost.samples += count - 2;
  cost.bytes += (count - 2) * width;
}

// Adds the code of one segment's samples read as two channels: each
// channel predicted alone, and the second also from the first, by the
// difference alone and by its change.
template <typename Sum, typename T>
void AddStereo(const T* x, std::size_t frames, std::size_t width, Cost& cost) {
  using Unsigned = std::make_unsigned_t<T>;
  std::array<Sum, 3> first{};
  std::array<Sum, 3> second{};
  std::array<Sum, 2> across{};
  Unsigned anyFirst = static_cast<Unsigned>(x[0]) | static_cast<Unsigned>(x[2]);
  Unsigned anySecond = static_cast<Unsigned>(x[1]) | static_cast<Unsigned>(x[3]);
  for (std::size_t f = 2; f < frames; ++f) {
    const T* now = x + 2 * f;
    const T a = now[0];
    const T b = now[1];
    const T a1 = now[-2];
    const T b1 = now[-1];
    first[0] += static_cast<Sum>(Folded(a));
    first[1] += static_cast<Sum>(Folded(static_cast<T>(a - a1)));
    first[2] += static_cast<Sum>(Folded(static_cast<T>(a - 2 * a1 + now[-4])));
    second[0] += static_cast<Sum>(Folded(b));
    second[1] += static_cast<Sum>(Folded(static_cast<T>(b - b1)));
    second[2] += static_cast<Sum>(Folded(static_cast<T>(b - 2 * b1 + now[-3])));
    across[0] += static_cast<Sum>(Folded(static_cast<T>(b - a)));
    across[1] += static_cast<Sum>(Folded(static_cast<T>((b - a) - (b1 - a1))));
    anyFirst |= static_cast<Unsigned>(a);
    anySecond |= static_cast<Unsigned>(b);
  }
  const std::size_t counted = frames - 2;
  const double bitsFirst = CodeBits(std::min({first[0], first[1], first[2]}), counted, anyFirst);
  // The second channel from the first, in the low bits that neither uses.
  const double bitsSecondAlone = CodeBits(std::min({second[0], second[1], second[2]}), counted, anySecond);
  const double bitsSecond =
      std::min(bitsSecondAlone, CodeBits(std::min(across[0], across[1]), counted, anyFirst | anySecond));
  cost.bits += bitsFirst + bitsSecond;
  cost.channelBits[0] += bitsFirst;
  cost.channelBits[1] += bitsSecond;
  cost.unlikeBits += std::fabs(bitsFirst - bitsSecondAlone);
  cost.identical = cost.identical && across[0] == 0;
  cost.samples += counted;
  cost.bytes += counted * 2 * width;
}

// The costs of the bytes read in one width and byte order as one channel
// and as two, from one decoding of each segment. With `dropLowByte`, each
// sample loses its low byte, rounded, and the low bytes are coded apart by
// the share of each value: for sound whose low byte takes a few values.
struct Readings {
  Cost mono;
  Cost stereo;
};

template <typename T>
Readings ReadingsOf(std::span<const std::span<const std::uint8_t>> blocks, const Layout& layout, bool dropLowByte) {
  const std::size_t width = layout.bits / 8U;
  Readings readings;
  std::vector<T> samples(kSegmentBytes / width);
  std::array<std::array<std::size_t, 256>, 2> lowBytes{};
  for (const std::span<const std::uint8_t> block : blocks) {
    for (std::size_t at = 0; at < block.size(); at += kSegmentBytes) {
      const std::span<const std::uint8_t> segment = block.subspan(at, std::min(kSegmentBytes, block.size() - at));
      const std::size_t count = segment.size() / width;
      Decode(segment, layout, count, samples.data());
      if (dropLowByte) {
        for (std::size_t i = 0; i < count; ++i) {
          ++lowBytes[i % 2][static_cast<std::uint8_t>(samples[i])];
          samples[i] = static_cast<T>((samples[i] + 128) >> 8U);
        }
      }
      if (width <= 2) {
        if (count >= 3) AddMono<std::uint32_t>(samples.data(), count, width, readings.mono);
        if (count / 2 >= 3) AddStereo<std::uint32_t>(samples.data(), count / 2, width, readings.stereo);
      } else {
        if (count >= 3) AddMono<std::uint64_t>(samples.data(), count, width, readings.mono);
        if (count / 2 >= 3) AddStereo<std::uint64_t>(samples.data(), count / 2, width, readings.stereo);
      }
    }
  }
  if (dropLowByte) {
    const auto entropy = [](const std::array<std::size_t, 256>& counts) {
      double total = 0;
      for (const std::size_t n : counts) total += static_cast<double>(n);
      double bits = 0;
      for (const std::size_t n : counts) {
        if (n != 0) bits -= static_cast<double>(n) / total * std::log2(static_cast<double>(n) / total);
      }
      return bits;
    };
    std::array<std::size_t, 256> both{};
    for (std::size_t v = 0; v < both.size(); ++v) both[v] = lowBytes[0][v] + lowBytes[1][v];
    const auto samplesOf = [](const Cost& cost) { return static_cast<double>(cost.samples); };
    readings.mono.bits += samplesOf(readings.mono) * entropy(both);
    readings.mono.channelBits[0] = readings.mono.bits;
    for (std::size_t c = 0; c < 2; ++c) {
      const double bits = samplesOf(readings.stereo) * entropy(lowBytes[c]);
      readings.stereo.bits += bits;
      readings.stereo.channelBits[c] += bits;
    }
  }
  return readings;
}

Readings ReadingsOf(std::span<const std::span<const std::uint8_t>> blocks, const Layout& layout,
                    bool dropLowByte = false) {
  // Residuals of 32-bit samples need more than 32 bits.
  return layout.bits == 32 ? ReadingsOf<std::int64_t>(blocks, layout, dropLowByte)
                           : ReadingsOf<std::int32_t>(blocks, layout, dropLowByte);
}

// How many 32-bit words look like float sound, in one byte order.
struct FloatWords {
  std::size_t nonZero = 0;
  std::size_t plausible = 0;
};

// The words of each byte order, little-endian first. Sound in float lies
// within a few times full scale, 1.0, and above the quietest steps of 24-bit
// sound; integer samples read as floats are tiny, huge or not numbers at
// all, but for a narrow band of loud samples. A float's size orders as its
// bits without the sign, so that the test is one comparison of integers.
std::array<FloatWords, 2> CountFloatWords(std::span<const std::span<const std::uint8_t>> blocks) {
  constexpr std::uint32_t kLeast = 0x3080'0000;  // 2^-30
  constexpr std::uint32_t kMost = 0x4100'0000;   // 8.0
  constexpr std::uint32_t kSize = 0x7FFF'FFFF;
  std::array<FloatWords, 2> words{};
  for (const std::span<const std::uint8_t> block : blocks) {
    std::array<std::size_t, 2> nonZero{};
    std::array<std::size_t, 2> plausible{};
    for (std::size_t at = 0; at + 4 <= block.size(); at += 4) {
      const std::uint32_t little = std::uint32_t{block[at]} | std::uint32_t{block[at + 1]} << 8U |
                                   std::uint32_t{block[at + 2]} << 16U | std::uint32_t{block[at + 3]} << 24U;
      const std::array<std::uint32_t, 2> sizes = {little & kSize, __builtin_bswap32(little) & kSize};
      for (std::size_t order = 0; order < 2; ++order) {
        nonZero[order] += sizes[order] != 0 ? 1 : 0;
        plausible[order] += sizes[order] - kLeast <= kMost - kLeast ? 1 : 0;
      }
    }
    for (std::size_t order = 0; order < 2; ++order) {
      words[order].nonZero += nonZero[order];
      words[order].plausible += plausible[order];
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
// better count and of the other, and the cost of the two-channel reading:
// the better, when it stands apart; two, when the two channels code unlike
// each other, as the odd and even samples of one channel never do; else
// what PairAsymmetry shows; 0 when neither tells.
std::uint16_t ChannelsOf(std::span<const std::span<const std::uint8_t>> blocks, const Layout& better, double betterBits,
                         double otherBits, const Cost& stereo) {
  constexpr double kApart = 0.08;
  constexpr double kUnlikeBits = 0.3;
  constexpr double kStereo = 0.05;
  constexpr double kMono = 0.02;
  if (otherBits > 0 && (otherBits - betterBits) / otherBits >= kApart) return better.channels;
  if (stereo.Unlikeness() >= kUnlikeBits) return 2;
  const double asymmetry = PairAsymmetry(blocks, better);
  if (asymmetry >= kStereo) return 2;
  if (std::fabs(asymmetry) <= kMono) return 1;
  return 0;
}

// Whether a reading is no sound: in some channel, its samples' most
// significant byte holds one value throughout while the rest vary, as
// narrower samples read with a constant byte beside them (8-bit stereo of
// which one channel is silent, read as 16 bits) have it; or one of two
// channels is constant at other than silence, as the zero high bytes of
// 8-bit sound widened to 16 bits read as 8-bit samples; or one of two
// channels is noise beside sound.
bool ReadsAsNoSound(const Layout& layout, const Cost& cost, const BytePlaces& places) {
  const std::size_t width = layout.bits / 8U;
  for (std::size_t c = 0; c < layout.channels; ++c) {
    const bool constant = places.Constant(layout, c, false);
    if (width > 1 && !constant && places.ValuesOf(layout, c, width - 1).count() == 1) return true;
    constexpr std::size_t kEightBitSilence = 0x80;
    if (width == 1 && layout.channels == 2 && constant && !places.ValuesOf(layout, c, 0).test(kEightBitSilence)) {
      return true;
    }
  }
  return cost.HoldsNoiseBesideSound(layout);
}

// Whether the low byte of every channel's samples takes a few values while
// the byte above it spans the range: the low byte of sound of 8 bits fewer
// with a dither, or of such sound read in the wrong byte order.
bool LowByteTakesFewValues(const Layout& layout, const BytePlaces& places) {
  constexpr std::size_t kFew = 8;
  constexpr std::size_t kSpan = 16;
  if (layout.bits == 8 || layout.isFloat) return false;
  for (std::size_t c = 0; c < layout.channels; ++c) {
    if (places.ValuesOf(layout, c, 0).count() > kFew || places.ValuesOf(layout, c, 1).count() < kSpan) return false;
  }
  return true;
}

// Whether two readings take the same samples from the bytes: two channels
// whose low-half channel is zero throughout, and one channel of twice the
// width, in the same byte order, whose samples have that half zero. The
// sound in the other channel plays the same in either.
bool ReadSameSamples(const Layout& a, const Layout& b, const BytePlaces& places) {
  const Layout& two = a.channels == 2 ? a : b;
  const Layout& one = a.channels == 2 ? b : a;
  return two.channels == 2 && one.channels == 1 && one.bits == 2 * two.bits && one.bigEndian == two.bigEndian &&
         places.Constant(two, two.bigEndian ? 1 : 0, true);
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

namespace {

using Blocks = std::span<const std::span<const std::uint8_t>>;

// The guess of float sound, where enough words of one byte order read as
// float samples: its channels, or unsure where they cannot be told apart.
// Nothing where the bytes read as no float sound.
std::optional<PcmGuess> FloatGuess(Blocks blocks, const BytePlaces& places) {
  const std::array<FloatWords, 2> floatWords = CountFloatWords(blocks);
  for (const bool bigEndian : {false, true}) {
    const FloatWords& words = floatWords[bigEndian ? 1 : 0];
    if (words.nonZero < kFloatMinWords ||
        static_cast<double>(words.plausible) < kFloatShare * static_cast<double>(words.nonZero)) {
      continue;
    }
    PcmGuess guess;
    const Layout mono{1, 32, bigEndian, true};
    const Layout stereo{2, 32, bigEndian, true};
    const Readings readings = ReadingsOf(blocks, mono);
    const Cost& monoCost = readings.mono;
    const Cost& stereoCost = readings.stereo;
    const bool stereoFirst = stereoCost.BitsPerByte() < monoCost.BitsPerByte();
    const bool noChannelOfSound = places.Constant(stereo, 0, false) || places.Constant(stereo, 1, false) ||
                                  stereoCost.HoldsNoiseBesideSound(stereo);
    guess.channels = noChannelOfSound ? 1
                                      : ChannelsOf(blocks, stereoFirst ? stereo : mono,
                                                   (stereoFirst ? stereoCost : monoCost).BitsPerByte(),
                                                   (stereoFirst ? monoCost : stereoCost).BitsPerByte(), stereoCost);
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
  return std::nullopt;
}

using LayoutCosts = std::array<Cost, kLayouts.size()>;

// What each layout of kLayouts costs. Each width and byte order is read as
// one channel and as two (kLayouts lists them in pairs).
LayoutCosts CostsOf(Blocks blocks, const BytePlaces& places) {
  LayoutCosts costs{};
  for (std::size_t i = 0; i < kLayouts.size(); i += 2) {
    Readings readings = ReadingsOf(blocks, kLayouts[i]);
    const bool monoFew = LowByteTakesFewValues(kLayouts[i], places);
    const bool stereoFew = LowByteTakesFewValues(kLayouts[i + 1], places);
    if (monoFew || stereoFew) {
      const Readings dropped = ReadingsOf(blocks, kLayouts[i], true);
      if (monoFew && dropped.mono.bits < readings.mono.bits) readings.mono = dropped.mono;
      if (stereoFew && dropped.stereo.bits < readings.stereo.bits) readings.stereo = dropped.stereo;
    }
    costs[i] = readings.mono;
    costs[i + 1] = readings.stereo;
  }
  return costs;
}

// The layouts that read as sound, cheapest first, and what each costs a byte.
struct Ranking {
  std::array<double, kLayouts.size()> bitsPerByte{};
  std::vector<std::size_t> order;
};

Ranking Rank(const LayoutCosts& costs, const BytePlaces& places) {
  Ranking ranking;
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    ranking.bitsPerByte[i] = costs[i].BitsPerByte();
    if (!ReadsAsNoSound(kLayouts[i], costs[i], places)) ranking.order.push_back(i);
  }
  // Ties go to the layout listed first: the same bytes, the same guess.
  std::stable_sort(ranking.order.begin(), ranking.order.end(),
                   [&](std::size_t a, std::size_t b) { return ranking.bitsPerByte[a] < ranking.bitsPerByte[b]; });
  return ranking;
}

bool SameWidth(const Layout& a, const Layout& b) { return a.bits == b.bits && a.bigEndian == b.bigEndian; }

// The layout chosen from a ranking of some, and how far it stands apart
// from the best layout of another width or byte order.
struct Choice {
  std::size_t first = 0;
  double share = 0;
  bool eitherOfTwo = false;
};

Choice Choose(const Ranking& ranking, const BytePlaces& places) {
  const std::vector<std::size_t>& order = ranking.order;
  Choice choice{order.front(), 0, false};
  // The best layout of another width or byte order. Where it takes the same
  // samples from the bytes as the winner, however the two codes differ,
  // either plays right: the guess names the one channel of wider samples,
  // as converters write it, at the confidence that a choice of two can
  // have, and stands apart from the next.
  auto other = std::find_if(order.begin() + 1, order.end(),
                            [&](std::size_t i) { return !SameWidth(kLayouts[i], kLayouts[choice.first]); });
  if (other != order.end() && ReadSameSamples(kLayouts[choice.first], kLayouts[*other], places)) {
    choice.eitherOfTwo = true;
    const std::size_t twin = *other;
    if (kLayouts[choice.first].channels == 2) choice.first = twin;
    const std::size_t beside = choice.first == twin ? order.front() : twin;
    other = std::find_if(order.begin(), order.end(), [&](std::size_t i) {
      return !SameWidth(kLayouts[i], kLayouts[choice.first]) && !SameWidth(kLayouts[i], kLayouts[beside]);
    });
  }
  if (other != order.end()) {
    const double worse = ranking.bitsPerByte[*other];
    choice.share = worse > 0 ? (worse - ranking.bitsPerByte[choice.first]) / worse : 0;
  }
  return choice;
}

// The guess of integer PCM, from the layouts' costs.
PcmGuess IntegerGuess(Blocks blocks, const BytePlaces& places) {
  PcmGuess guess;
  const LayoutCosts costs = CostsOf(blocks, places);
  const Ranking ranking = Rank(costs, places);
  if (ranking.order.empty() || ranking.bitsPerByte[ranking.order.front()] >= kNoiseBitsPerByte) {
    guess.why = PcmGuess::Unsure::kNoise;
    return guess;
  }
  const Choice choice = Choose(ranking, places);
  const std::size_t first = choice.first;
  const Layout& winner = kLayouts[first];
  if (choice.share < kCloseShare) {
    guess.why = PcmGuess::Unsure::kClose;
    return guess;
  }
  // The same samples in the other count of channels, unless it was left out.
  const auto twin = std::find_if(ranking.order.begin(), ranking.order.end(),
                                 [&](std::size_t i) { return i != first && SameWidth(kLayouts[i], winner); });
  const Cost& stereo = costs[first - first % 2 + 1];
  const std::uint16_t channels = twin == ranking.order.end() ? winner.channels
                                                             : ChannelsOf(blocks, winner, ranking.bitsPerByte[first],
                                                                          ranking.bitsPerByte[*twin], stereo);
  if (channels == 0) {
    guess.why = PcmGuess::Unsure::kClose;
    return guess;
  }
  // Two channels that hold the same samples throughout read as one channel
  // at twice the rate, each sample twice: either plays right.
  const bool eitherOfTwo = choice.eitherOfTwo || (stereo.samples > 0 && stereo.identical);
  constexpr double kEitherOfTwo = 0.5;
  guess.verdict = winner.bigEndian ? PcmGuess::Verdict::kBigEndian : PcmGuess::Verdict::kPcm;
  guess.channels = channels;
  guess.bits = winner.bits;
  guess.confidence = std::min(eitherOfTwo ? kEitherOfTwo : 1.0, choice.share / kSureShare);
  return guess;
}

}  // namespace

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
  const BytePlaces places = PlacesOf(blocks);
  if (std::optional<PcmGuess> floating = FloatGuess(blocks, places)) return *floating;
  return IntegerGuess(blocks, places);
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
  const std::string layout = DecimalText(guess.channels) + (guess.channels == 1 ? " channel" : " channels") + " of " +
                             DecimalText(guess.bits) + " bits";
  switch (guess.verdict) {
    case PcmGuess::Verdict::kPcm:
      return "PCM, " + layout + (guess.bits == 8 ? " unsigned" : " signed little-endian");
    case PcmGuess::Verdict::kSignature:
      return guess.format;
    case PcmGuess::Verdict::kBigEndian:
      return "big-endian PCM, " + layout;
    case PcmGuess::Verdict::kFloat:
      return "32-bit float (" + guess.format + "), " + DecimalText(guess.channels) +
             (guess.channels == 1 ? " channel" : " channels");
    case PcmGuess::Verdict::kUnsure:
      return std::string(UnsureText(guess.why));
  }
  return "";
}

}  // namespace wav
