// SPDX-License-Identifier: MIT
#include "wav/header_fields.h"

#include <gtest/gtest.h>

namespace {

// A consistent header for 1000 bytes of 16-bit stereo: 1036 is 1000 + 36, the block of 4 is 2
// channels of 2 bytes, and 176400 is 44100 * 4. The values are matched to the members by position,
// so they depend on the order in which HeaderFieldSet declares them. Tests that need a bad or
// unusual field overwrite just that one and keep the rest valid.
wav::HeaderFieldSet ThousandByteTexts() {
  return {"RIFF", "1036", "WAVE", "fmt ", "16", "1", "2", "44100", "176400", "4", "16", "data", "1000"};
}

// With every bit set, a signed number of either width reads as -1, while each byte of an id
// becomes the character U+00FF, which takes two bytes in UTF-8.
TEST(FieldsFromHeader, ShowsAllOnesAsMinusOneAndFourCharacterIds) {
  wav::HeaderImage image;
  image.fill(0xFF);
  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(wav::DecodeHeader(image), fields);
  // The rows hold pointers to members, so the loop reaches every row of the table. A further row
  // that holds an id would have to join the condition below, or it would be expected to show -1.
  for (const wav::HeaderRow& row : wav::kHeaderRows) {
    const std::string& text = fields.*row.text;
    if (row.text == &wav::HeaderFieldSet::TID || row.text == &wav::HeaderFieldSet::TFMT ||
        row.text == &wav::HeaderFieldSet::TWAV || row.text == &wav::HeaderFieldSet::TD) {
      EXPECT_EQ(text, "\u00FF\u00FF\u00FF\u00FF") << row.caption;
    } else {
      EXPECT_EQ(text, "-1") << row.caption;
    }
  }
}

TEST(FieldsFromHeader, WritesPlainSignedDecimals) {
  wav::WavHeader header;
  header.NumChannels = -32768;
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant.
  header.SampleRate = -2147483647 - 1;
  header.ByteRate = 2147483647;
  header.BitsPerSample = 32767;
  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(header, fields);
  EXPECT_EQ(fields.TCH, "-32768");
  EXPECT_EQ(fields.TR, "-2147483648");
  EXPECT_EQ(fields.TB, "2147483647");
  EXPECT_EQ(fields.TBS, "32767");
  // ChunkSize was not set above, so this also checks that a new header starts with zero there.
  EXPECT_EQ(fields.TCS, "0");
}

TEST(FieldsFromHeader, KeepsEveryCharacterOfAnId) {
  wav::WavHeader header;
  header.Subchunk1ID = {U'f', U'm', U't', U' '};
  // A character of three UTF-8 bytes and a control character, U+0081, of two: neither may be
  // dropped or replaced, so the four characters come out as seven bytes.
  header.Subchunk2ID = {U'\u20AC', U'd', U'\u0081', U'a'};
  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(header, fields);
  // An id that was not set is four null characters, and they are kept as text. The string is built
  // by count, since one made from a literal would end at the first null.
  EXPECT_EQ(fields.TID, std::string(4, '\0'));
  EXPECT_EQ(fields.TWAV, "fmt ");
  EXPECT_EQ(fields.TD, "\u20ACd\u0081a");
}

// A longer id is cut and a shorter one is filled with spaces on the right, so an empty text
// becomes four spaces and no id is refused for its length.
TEST(HeaderFromFields, FitsIdsToFourCharacters) {
  wav::HeaderFieldSet fields = ThousandByteTexts();
  fields.TID = "RIFFX";
  fields.TWAV = "fmt";
  fields.TD = "";
  // Three characters in five bytes: the length is counted in characters, so one space is added and
  // nothing is cut.
  fields.TFMT = "\u00E9t\u00E9";
  const auto result = wav::HeaderFromFields(fields);
  ASSERT_TRUE(result.header) << result.error;
  EXPECT_EQ(result.header->ChunkID, (wav::FixedText4{U'R', U'I', U'F', U'F'}));
  EXPECT_EQ(result.header->Subchunk1ID, (wav::FixedText4{U'f', U'm', U't', U' '}));
  EXPECT_EQ(result.header->Subchunk2ID, (wav::FixedText4{U' ', U' ', U' ', U' '}));
  EXPECT_EQ(result.header->Format, (wav::FixedText4{U'\u00E9', U't', U'\u00E9', U' '}));
}

// The limits are those of signed 16-bit and 32-bit numbers, and negative values are accepted even
// for sizes and counts.
TEST(HeaderFromFields, ReadsTheWholeRangeOfEachField) {
  wav::HeaderFieldSet fields = ThousandByteTexts();
  fields.TCH = "32767";
  fields.TBL = "-32768";
  fields.TCS = "2147483647";
  fields.TS = "-2147483648";
  const auto result = wav::HeaderFromFields(fields);
  ASSERT_TRUE(result.header) << result.error;
  EXPECT_EQ(result.header->NumChannels, 32767);
  EXPECT_EQ(result.header->BlockAlign, -32768);
  EXPECT_EQ(result.header->ChunkSize, 2147483647);
  EXPECT_EQ(result.header->Subchunk2Size, -2147483647 - 1);
}

TEST(HeaderFromFields, TheCreateCommandsTextsGiveItsHeaderImage) {
  const auto result = wav::HeaderFromFields(ThousandByteTexts());
  ASSERT_TRUE(result.header) << result.error;
  const wav::HeaderImage image = wav::EncodeHeader(*result.header);
  // Numbers are stored low byte first: 1036 is 0x040C and gives 0C 04 00 00, and 176400 is 0x2B110
  // and gives 10 B1 02 00. The ids stand in reading order.
  const wav::HeaderImage want = {0x52, 0x49, 0x46, 0x46, 0x0C, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56,
                                 0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04,
                                 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00};
  EXPECT_EQ(image, want);
  // Back from the header to texts, which must give exactly what went in.
  wav::HeaderFieldSet shown;
  wav::FieldsFromHeader(*result.header, shown);
  EXPECT_EQ(shown, ThousandByteTexts());
}

TEST(HeaderFromFields, RefusesTextsThatAreNoNumberOfTheFieldsRange) {
  struct Case {
    std::string wav::HeaderFieldSet::*text;
    std::string value;
    const char* caption;
  };
  // Signs other than a leading minus, spaces, separators, fractions and exponents are all refused,
  // and so is the first value beyond each limit, such as 32768 for 16 bits. The captions must
  // match the table's exactly, down to the two spaces in "Chunk Size  FL -8".
  const Case cases[] = {
      {&wav::HeaderFieldSet::TCH, "", "Channels"},
      {&wav::HeaderFieldSet::TCH, " 2", "Channels"},
      {&wav::HeaderFieldSet::TCH, "2 ", "Channels"},
      {&wav::HeaderFieldSet::TCH, "+2", "Channels"},
      {&wav::HeaderFieldSet::TCH, "-", "Channels"},
      {&wav::HeaderFieldSet::TCH, "32768", "Channels"},
      {&wav::HeaderFieldSet::TBL, "-32769", "Block Align"},
      {&wav::HeaderFieldSet::TR, "44100.0", "Sample Rate"},
      {&wav::HeaderFieldSet::TR, "44,100", "Sample Rate"},
      {&wav::HeaderFieldSet::TR, "4.41e4", "Sample Rate"},
      {&wav::HeaderFieldSet::TB, "abc", "Byte Rate"},
      {&wav::HeaderFieldSet::TCS, "2147483648", "Chunk Size  FL -8"},
      {&wav::HeaderFieldSet::TS, "-2147483649", "Data Size"},
  };
  for (const Case& c : cases) {
    wav::HeaderFieldSet fields = ThousandByteTexts();
    fields.*c.text = c.value;
    const auto result = wav::HeaderFromFields(fields);
    EXPECT_FALSE(result.header) << '"' << c.value << '"';
    // The message has to quote both the caption and the text as typed; for an empty text that is a
    // pair of quotes with nothing between.
    EXPECT_NE(result.error.find(std::string("\"") + c.caption + "\""), std::string::npos) << result.error;
    EXPECT_NE(result.error.find('"' + c.value + '"'), std::string::npos) << result.error;
  }
}

// Both fields are bad, but the whole message is compared, so it may name only the earlier one,
// TPC, with the range of its 16 bits.
TEST(HeaderFromFields, NamesTheFirstOfSeveralBadFields) {
  wav::HeaderFieldSet fields = ThousandByteTexts();
  fields.TPC = "x";
  fields.TS = "y";
  const auto result = wav::HeaderFromFields(fields);
  EXPECT_FALSE(result.header);
  EXPECT_EQ(result.error, "The field \"PCM = 1\" holds \"x\", which is not a whole number from -32768 to 32767.");
}

}  // namespace
