// SPDX-License-Identifier: MIT
#include "wav/pcm_format.h"

#include <gtest/gtest.h>

#include "cli/format_options.h"
#include "tests/command_fixture.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Texts = cli::FormatOptionTexts;

class PcmFormat : public testing_support::CommandTest {};

// Formats the options allow, up to the edges of each field, with the bytes 20
// to 35 of their header (AudioFormat to BitsPerSample) and the texts that the
// display shows for NumChannels, SampleRate, ByteRate, BlockAlign and
// BitsPerSample, which read the fields as signed numbers.
TEST_F(PcmFormat, GivesTheHeaderThatTheDisplayReadsBack) {
  struct Case {
    Texts texts;
    std::uint32_t blockAlign;
    std::uint64_t byteRate;
    const char* formatBytes;
    std::array<const char*, 5> shown;
  };
  const Case cases[] = {
      {{}, 4, 176'400, "01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00", {"2", "44100", "176400", "4", "16"}},
      {{"1", "8000", "8"},
       1,
       8'000,
       "01 00 01 00 40 1F 00 00 40 1F 00 00 01 00 08 00",
       {"1", "8000", "8000", "1", "8"}},
      {{"1", "48000", "24"},
       3,
       144'000,
       "01 00 01 00 80 BB 00 00 80 32 02 00 03 00 18 00",
       {"1", "48000", "144000", "3", "24"}},
      {{"6", "96000", "32"},
       24,
       2'304'000,
       "01 00 06 00 00 77 01 00 00 28 23 00 18 00 20 00",
       {"6", "96000", "2304000", "24", "32"}},
      // The most channels at 16 bits, at the least rate.
      {{"32767", "1", std::nullopt},
       65'534,
       65'534,
       "01 00 FF 7F 01 00 00 00 FE FF 00 00 FE FF 10 00",
       {"32767", "1", "65534", "-2", "16"}},
      // The most channels of all: both derived fields full.
      {{"65535", "65537", "8"},
       65'535,
       4'294'967'295,
       "01 00 FF FF 01 00 01 00 FF FF FF FF FF FF 08 00",
       {"-1", "65537", "-1", "-1", "8"}},
      // The highest rate at the default 2 channels of 16 bits.
      {{std::nullopt, "1073741823", std::nullopt},
       4,
       4'294'967'292,
       "01 00 02 00 FF FF FF 3F FC FF FF FF 04 00 10 00",
       {"2", "1073741823", "-4", "4", "16"}},
      // The highest rate of all.
      {{"1", "4294967295", "8"},
       1,
       4'294'967'295,
       "01 00 01 00 FF FF FF FF FF FF FF FF 01 00 08 00",
       {"1", "-1", "-1", "1", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formatBytes);
    const cli::FormatChoice choice = cli::PcmFormatFromOptions(c.texts);
    ASSERT_TRUE(choice.format) << choice.error;
    EXPECT_EQ(choice.error, "");
    EXPECT_EQ(choice.format->BlockAlign(), c.blockAlign);
    EXPECT_EQ(choice.format->ByteRate(), c.byteRate);

    // A header for 8 bytes of sound, on a real file, read back by the display.
    const wav::HeaderImage image = wav::EncodeHeader(wav::PcmHeader(*choice.format, 8));
    Bytes content(image.begin(), image.end());
    content.resize(content.size() + 8, 0x80);
    WriteFile(dir / "f.wav", content);
    const Bytes sound(8, 0x80);
    Bytes expected = Hex("52 49 46 46 2C 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00");
    for (const Bytes& part : {Hex(c.formatBytes), Hex("64 61 74 61 08 00 00 00"), sound}) {
      expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ReadFile(dir / "f.wav"), expected);

    Display("f.wav");
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_EQ((std::array{fields.TCH, fields.TR, fields.TB, fields.TBL, fields.TBS}),
              (std::array<std::string, 5>{c.shown[0], c.shown[1], c.shown[2], c.shown[3], c.shown[4]}));
    EXPECT_EQ(
        (std::array{fields.TID, fields.TCS, fields.TFMT, fields.TWAV, fields.TPCM, fields.TPC, fields.TD, fields.TS}),
        (std::array<std::string, 8>{"RIFF", "44", "WAVE", "fmt ", "16", "1", "data", "8"}));
  }
}

// Rates as people write them: Hz, or kHz with a k, whole or with decimals.
TEST(PcmFormatOptions, RatesAsPeopleWriteThem) {
  const struct {
    const char* text;
    std::uint32_t rate;
  } cases[] = {
      {"22050", 22'050}, {"48k", 48'000}, {"44.1k", 44'100},      {"11.025k", 11'025},
      {"0.5k", 500},     {".5k", 500},    {"44.100000k", 44'100}, {"1073741.823k", 1'073'741'823},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const cli::FormatChoice choice = cli::PcmFormatFromOptions({std::nullopt, c.text, std::nullopt});
    ASSERT_TRUE(choice.format) << choice.error;
    EXPECT_EQ(choice.format->sampleRate, c.rate);
  }
}

// Each refusal names its option, what it takes there, and what it was given;
// the ranges of --channels and --rate follow from the options before them.
TEST(PcmFormatOptions, RefuseWhatAHeaderCannotCarry) {
  const std::string bits = "--bits takes 8, 16, 24 or 32, not ";
  const std::string channels16 = "--channels takes a whole number from 1 to 32767 at 16 bits, not ";
  const std::string rate16 =
      "--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 1073741823 for 2 channels of 16 bits, "
      "not ";
  const struct {
    Texts texts;
    std::string error;
  } cases[] = {
      {{std::nullopt, std::nullopt, "12"}, bits + "'12'"},
      {{std::nullopt, std::nullopt, "0"}, bits + "'0'"},
      {{std::nullopt, std::nullopt, "sixteen"}, bits + "'sixteen'"},
      {{std::nullopt, std::nullopt, ""}, bits + "''"},
      {{std::nullopt, std::nullopt, "-16"}, bits + "'-16'"},
      {{std::nullopt, std::nullopt, "65552"}, bits + "'65552'"},  // 16 in the low 16 bits
      {{"0", std::nullopt, std::nullopt}, channels16 + "'0'"},
      {{"two", std::nullopt, std::nullopt}, channels16 + "'two'"},
      {{"+2", std::nullopt, std::nullopt}, channels16 + "'+2'"},
      {{" 2", std::nullopt, std::nullopt}, channels16 + "' 2'"},
      {{"2 ", std::nullopt, std::nullopt}, channels16 + "'2 '"},
      {{"2.0", std::nullopt, std::nullopt}, channels16 + "'2.0'"},
      {{"32768", std::nullopt, std::nullopt}, channels16 + "'32768'"},
      {{"65538", std::nullopt, "8"}, "--channels takes a whole number from 1 to 65535 at 8 bits, not '65538'"},
      {{"16384", std::nullopt, "32"}, "--channels takes a whole number from 1 to 16383 at 32 bits, not '16384'"},
      {{"21846", std::nullopt, "24"}, "--channels takes a whole number from 1 to 21845 at 24 bits, not '21846'"},
      {{"18446744073709551617", std::nullopt, std::nullopt}, channels16 + "'18446744073709551617'"},
      {{std::nullopt, "0", std::nullopt}, rate16 + "'0'"},
      // kHz need their k, and give whole Hz.
      {{std::nullopt, "44.1", std::nullopt}, rate16 + "'44.1'"},
      {{std::nullopt, "44.1005k", std::nullopt}, rate16 + "'44.1005k'"},
      {{std::nullopt, "44.k", std::nullopt}, rate16 + "'44.k'"},
      {{std::nullopt, "k", std::nullopt}, rate16 + "'k'"},
      {{std::nullopt, "48K", std::nullopt}, rate16 + "'48K'"},
      {{std::nullopt, "-48k", std::nullopt}, rate16 + "'-48k'"},
      {{std::nullopt, "1073742k", std::nullopt}, rate16 + "'1073742k'"},
      {{std::nullopt, "18446744073709552k", std::nullopt}, rate16 + "'18446744073709552k'"},
      {{std::nullopt, "1073741824", std::nullopt}, rate16 + "'1073741824'"},
      {{"1", "4294967296", "8"},
       "--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 4294967295 for 1 channel of 8 bits, "
       "not '4294967296'"},
      {{"65535", "65538", "8"},
       "--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 65537 for 65535 channels of 8 bits, "
       "not '65538'"},
      // Of several faults, the first in the order bits, channels, rate.
      {{"0", "0", "12"}, bits + "'12'"},
      {{"0", "0", std::nullopt}, channels16 + "'0'"},
  };
  for (const auto& c : cases) {
    const cli::FormatChoice choice = cli::PcmFormatFromOptions(c.texts);
    EXPECT_FALSE(choice.format) << c.error;
    EXPECT_EQ(choice.error, c.error);
  }
}

}  // namespace
