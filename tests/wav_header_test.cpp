// SPDX-License-Identifier: MIT
#include "wav/wav_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/wav_file.h"
#include "tests/test_support.h"
#include "text/code_page.h"
#include "text/escapes.h"
#include "wav/rf64_header.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Checks the 44-byte WAV header against exact byte images, then the code page and UTF-8 walk used
// for its ids and for shown names, the writing of a header into a file, and the RF64 header.
// Decoding and encoding are also run back to back; the fixed bytes catch a mistake that both
// directions share, which a round trip alone would cancel out. The file tests close the file
// before they read it back from disk. Id takes an array of five chars, so a literal that is not
// four characters and its terminator does not compile.
wav::FixedText4 Id(const char (&text)[5]) {
  return {char32_t(text[0]), char32_t(text[1]), char32_t(text[2]), char32_t(text[3])};
}

// What the create command writes for an input of 1,000 bytes.
wav::WavHeader ThousandByteRecord() {
  // The sizes depend on each other: 1036 is 36 + 1000, the block align 4 is 2 channels of 16 bits,
  // and the byte rate 176400 is 44100 * 4. Change one and the expected bytes below change too.
  return {Id("RIFF"), 1036, Id("WAVE"), Id("fmt "), 16, 1, 2, 44100, 176400, 4, 16, Id("data"), 1000};
}

Bytes ImageBytes(const wav::HeaderImage& image) { return {image.begin(), image.end()}; }

TEST(HeaderImage, FieldsStandAtTheirOffsetsLittleEndian) {
  EXPECT_EQ(ImageBytes(wav::EncodeHeader(ThousandByteRecord())),
            Hex("52 49 46 46 0C 04 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 "
                "44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 E8 03 00 00"));
  // The fixed bytes prove only the encoder; this proves that the decoder reads the same layout.
  EXPECT_EQ(wav::DecodeHeader(wav::EncodeHeader(ThousandByteRecord())), ThousandByteRecord());
}

TEST(HeaderImage, ZeroBytesAreTheStartRecord) {
  const wav::WavHeader decoded = wav::DecodeHeader(wav::HeaderImage{});
  EXPECT_EQ(decoded, wav::WavHeader{});
  // Spelled out because comparing with a default record would also pass if both held another
  // filler, such as spaces.
  EXPECT_EQ(decoded.Subchunk1ID, (wav::FixedText4{0, 0, 0, 0}));
  EXPECT_EQ(wav::EncodeHeader(wav::WavHeader{}), wav::HeaderImage{});
}

TEST(HeaderImage, AllOnesAreMinusOneEverywhere) {
  wav::HeaderImage image;
  image.fill(0xFF);
  const wav::WavHeader h = wav::DecodeHeader(image);
  for (std::int32_t n : {h.ChunkSize, h.Subchunk1Size, h.SampleRate, h.ByteRate, h.Subchunk2Size}) EXPECT_EQ(n, -1);
  for (std::int16_t n : {h.AudioFormat, h.NumChannels, h.BlockAlign, h.BitsPerSample}) EXPECT_EQ(n, -1);
  // FF lies above the remapped range 80 to 9F, so as a character it is U+00FF, while the same bits
  // in a number field are -1.
  const wav::FixedText4 yyyy{U'\u00FF', U'\u00FF', U'\u00FF', U'\u00FF'};
  for (const auto& id : {h.ChunkID, h.Format, h.Subchunk1ID, h.Subchunk2ID}) EXPECT_EQ(id, yyyy);
  EXPECT_EQ(wav::EncodeHeader(h), image);
}

TEST(HeaderImage, NumbersAreSignedTwosComplement) {
  struct Case {
    std::size_t offset;
    const char* bytes;
    std::int64_t want;
    // Widened to 64 bits so that 16-bit and 32-bit fields fit one table and compare without
    // narrowing.
    std::int64_t (*field)(const wav::WavHeader&);
  };
  const Case cases[] = {
      {22, "00 80", -32768, [](const wav::WavHeader& h) -> std::int64_t { return h.NumChannels; }},
      {22, "FE FF", -2, [](const wav::WavHeader& h) -> std::int64_t { return h.NumChannels; }},
      {22, "FF 7F", 32767, [](const wav::WavHeader& h) -> std::int64_t { return h.NumChannels; }},
      {24, "00 00 00 80", -2147483648LL, [](const wav::WavHeader& h) -> std::int64_t { return h.SampleRate; }},
      {4, "FF FF FF FF", -1, [](const wav::WavHeader& h) -> std::int64_t { return h.ChunkSize; }},
      {40, "FF FF FF 7F", 2147483647, [](const wav::WavHeader& h) -> std::int64_t { return h.Subchunk2Size; }},
  };
  for (const Case& c : cases) {
    wav::HeaderImage image{};
    const Bytes bytes = Hex(c.bytes);
    // Only the field under test differs from zero, so a decoder that reads from a wrong offset
    // gives a different number.
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(c.offset));
    const wav::WavHeader decoded = wav::DecodeHeader(image);
    EXPECT_EQ(c.field(decoded), c.want) << c.bytes << " at " << c.offset;
    // Encoding again shows that the sign is kept in the bytes and that nothing spills into the
    // neighbouring fields.
    EXPECT_EQ(wav::EncodeHeader(decoded), image) << c.bytes << " at " << c.offset;
  }
}

// Two ids are filled at once, the first counting up and the last counting down, so each of the 256
// byte values passes through both. With first = 128 the ids hold 80 81 82 83 and 7F 7E 7D 7C. An
// unassigned byte that turned into '?' would fail here.
TEST(HeaderImage, EveryByteComesBackThroughTheIds) {
  for (std::size_t first = 0; first < 256; first += 4) {
    wav::HeaderImage image{};
    for (std::size_t i = 0; i < 4; ++i) {
      image[i] = static_cast<std::uint8_t>(first + i);
      image[36 + i] = static_cast<std::uint8_t>(255 - first - i);
    }
    EXPECT_EQ(wav::EncodeHeader(wav::DecodeHeader(image)), image) << "bytes from " << first;
  }
}

TEST(CodePage, IsWindows1252WithItsGapsKept) {
  EXPECT_EQ(wav::ByteToChar(0x80), U'\u20AC');
  EXPECT_EQ(wav::ByteToChar(0x9F), U'\u0178');
  // 81 is one of the unassigned bytes; it maps to the control of the same number so that it can be
  // written back.
  EXPECT_EQ(wav::ByteToChar(0x81), U'\u0081');
  EXPECT_EQ(wav::ByteToChar(0xE9), U'\u00E9');
  EXPECT_EQ(wav::CharToByte(U'\u20AC'), 0x80);
  EXPECT_EQ(wav::CharToByte(U'\u0081'), 0x81);
  // Characters the code page has no byte for are written as '?'.
  EXPECT_EQ(wav::CharToByte(U'\u0080'), '?');
  // One character from within the 16-bit range and one beyond it: neither may be cut down to its
  // low byte.
  EXPECT_EQ(wav::CharToByte(U'\u4E2D'), '?');
  EXPECT_EQ(wav::CharToByte(U'\U0001F3B5'), '?');
}

TEST(CodePage, SpellsEachByteFrom80To9FAsWindows1252) {
  // Windows-1252's characters for 80 to 9F, its five unassigned bytes the C1
  // controls of the same number, in pairs of byte and character.
  const std::pair<std::uint8_t, char32_t> table[] = {
      {0x80, U'\u20AC'}, {0x81, U'\u0081'}, {0x82, U'\u201A'}, {0x83, U'\u0192'}, {0x84, U'\u201E'}, {0x85, U'\u2026'},
      {0x86, U'\u2020'}, {0x87, U'\u2021'}, {0x88, U'\u02C6'}, {0x89, U'\u2030'}, {0x8A, U'\u0160'}, {0x8B, U'\u2039'},
      {0x8C, U'\u0152'}, {0x8D, U'\u008D'}, {0x8E, U'\u017D'}, {0x8F, U'\u008F'}, {0x90, U'\u0090'}, {0x91, U'\u2018'},
      {0x92, U'\u2019'}, {0x93, U'\u201C'}, {0x94, U'\u201D'}, {0x95, U'\u2022'}, {0x96, U'\u2013'}, {0x97, U'\u2014'},
      {0x98, U'\u02DC'}, {0x99, U'\u2122'}, {0x9A, U'\u0161'}, {0x9B, U'\u203A'}, {0x9C, U'\u0153'}, {0x9D, U'\u009D'},
      {0x9E, U'\u017E'}, {0x9F, U'\u0178'},
  };
  for (const auto& [byte, ch] : table) {
    EXPECT_EQ(wav::ByteToChar(byte), ch) << std::hex << int{byte};
    // The way back is checked too, as two bytes sharing one character could not both return.
    EXPECT_EQ(wav::CharToByte(ch), byte) << std::hex << int{byte};
  }
}

// What a walk over UTF-8 finds: each code point as "U+XXXX", each byte that
// is not part of valid UTF-8 as "xNN".
std::vector<std::string> Walk(std::string_view text) {
  std::vector<std::string> found;
  // The longest form is "U+10FFFF", eight characters and the terminator.
  char spelled[16];
  wav::ForEachCodePoint(
      text,
      [&](char32_t ch, std::string_view) {
        // At least four digits, more when needed: U+0061, but U+1F3B5.
        std::snprintf(spelled, sizeof spelled, "U+%04X", static_cast<unsigned>(ch));
        found.emplace_back(spelled);
      },
      [&](std::uint8_t byte) {
        std::snprintf(spelled, sizeof spelled, "x%02X", byte);
        found.emplace_back(spelled);
      });
  return found;
}

TEST(Utf8, RefusesOverlongSurrogateAndOutOfRangeFormsAndKeepsALiteralReplacement) {
  struct Case {
    std::string bytes;
    std::vector<std::string> found;
  };
  // A refused sequence costs one byte at a time. E0 80 80 decodes to 0, below the 0x800 that three
  // bytes must reach, so E0 is reported alone; each 80 left over cannot start a sequence and is
  // reported in turn. The last case decodes to the same U+FFFD that marks an error, yet must count
  // as text.
  const Case cases[] = {
      {"a\xC3\xA9", {"U+0061", "U+00E9"}},
      {"\xF0\x9F\x8E\xB5", {"U+1F3B5"}},
      {"\xC0\xAF", {"xC0", "xAF"}},                        // '/' in two bytes
      {"\xE0\x80\x80", {"xE0", "x80", "x80"}},             // NUL in three bytes
      {"\xF0\x82\x82\xAC", {"xF0", "x82", "x82", "xAC"}},  // the euro sign in four
      {"\xED\xA0\x80", {"xED", "xA0", "x80"}},             // a surrogate half
      {"\xF4\x90\x80\x80", {"xF4", "x90", "x80", "x80"}},  // past U+10FFFF
      {"\xE2\x82", {"xE2", "x82"}},                        // cut short
      {"\xEF\xBF\xBD", {"U+FFFD"}},                        // a replacement character that is text
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.bytes), c.found) << testing::PrintToString(c.bytes);
}

TEST(WriteHeader, ReplacesTheFirst44BytesOnly) {
  TempDir dir;
  const Bytes before = testing_support::Pattern(100);
  WriteFile(dir / "f", before);
  wav::File file;
  wav::FileStatus status;
  // The calls return something that is true on failure, so ASSERT_FALSE stops the test before
  // later steps use a file that did not open.
  ASSERT_FALSE(wav::File::OpenForWriting((dir / "f").string(), file, status));
  ASSERT_FALSE(wav::WriteHeader(file, ThousandByteRecord()));
  ASSERT_FALSE(file.Close());

  const Bytes after = ReadFile(dir / "f");
  ASSERT_EQ(after.size(), 100u);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 44), ImageBytes(wav::EncodeHeader(ThousandByteRecord())));
  // The bytes from 44 on are the audio of an existing file, so the header must be written in place
  // without truncating.
  EXPECT_EQ(Bytes(after.begin() + 44, after.end()), Bytes(before.begin() + 44, before.end()));
}

TEST(WriteHeader, MakesAnEmptyFileExactly44BytesLong) {
  TempDir dir;
  WriteFile(dir / "f", {});
  wav::File file;
  wav::FileStatus status;
  ASSERT_FALSE(wav::File::OpenForWriting((dir / "f").string(), file, status));
  ASSERT_FALSE(wav::WriteHeader(file, wav::WavHeader{}));
  ASSERT_FALSE(file.Close());
  // An all-zero header must still be written out in full; its length shows that nothing was
  // skipped.
  EXPECT_EQ(ReadFile(dir / "f"), Bytes(44, 0));
}

}  // namespace

// The 64-bit sizes of RF64 stand whole in ds64, the frames rounded down, and
// the 32-bit fields say that they are there: 4,886,718,345 bytes in frames
// of 6 channels of 24 bits.
TEST(Rf64Header, Ds64HoldsTheSizesInSixtyFourBitsAfterTheFirstTwelveBytes) {
  constexpr wav::PcmFormat kFormat{6, 96'000, 24};
  const wav::Rf64HeaderImage image =
      wav::EncodeRf64Header(wav::Rf64PcmHeader(kFormat), wav::Rf64Sizes(kFormat, 0x1'2345'6789));
  // A frame is 6 * 3 = 18 bytes, so the sample count is 4,886,718,345 / 18 rounded down,
  // 271,484,352 or 10 2E 85 C0. The RIFF size is the data size plus 72, the 80 header bytes less
  // the first 8, hence D1 where the data size has 89.
  EXPECT_EQ(Bytes(image.begin(), image.end()),
            Hex("52 46 36 34 FF FF FF FF 57 41 56 45 64 73 36 34 1C 00 00 00 D1 67 45 23 01 00 00 00 "
                "89 67 45 23 01 00 00 00 C0 85 2E 10 00 00 00 00 00 00 00 00 "
                "66 6D 74 20 10 00 00 00 01 00 06 00 00 77 01 00 00 5E 1A 00 12 00 18 00 64 61 74 61 FF FF FF FF"));
}
