// SPDX-License-Identifier: MIT
#include "wav/chunks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>

#include "files/wav_file.h"
#include "tests/test_support.h"

namespace wav {
// How a failed expectation shows a chunk.
void PrintTo(const Chunk& chunk, std::ostream* out) {
  *out << '"' << ChunkIdText(chunk.id) << "\" at " << chunk.offset << " size " << chunk.size
       << (chunk.pastEnd ? " past the end" : "");
}
}  // namespace wav

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::TempDir;
using testing_support::WriteFile;
using End = wav::ChunkWalkEnd;
namespace fs = std::filesystem;

wav::ChunkId Id(const char (&text)[5]) {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]), static_cast<std::uint8_t>(text[2]),
          static_cast<std::uint8_t>(text[3])};
}

// The 12 bytes before the first chunk, with a RIFF size that the walk does
// not heed, and the 24 bytes of a 16-byte "fmt " chunk of 2 channels at
// 44,100 Hz and 16 bits.
const std::string kRiffWave = "52 49 46 46 00 00 00 00 57 41 56 45 ";
const std::string kFmt16 = "66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 ";

class ChunkWalk : public ::testing::Test {
 protected:
  wav::ChunkWalk WalkFile(const fs::path& path) {
    wav::File file;
    wav::FileStatus status;
    EXPECT_FALSE(wav::File::OpenForReading(path.string(), file, status));
    wav::ChunkWalk walk;
    EXPECT_FALSE(wav::WalkChunks(file, status.length, walk));
    return walk;
  }
  wav::ChunkWalk Walk(const Bytes& content) {
    WriteFile(dir / "f.wav", content);
    return WalkFile(dir / "f.wav");
  }

  TempDir dir;
};

// Layouts written out byte by byte, with the chunks that a walk must find.
TEST_F(ChunkWalk, ListsEachChunkWithItsOffsetAndSize) {
  struct Case {
    const char* what;
    Bytes content;
    std::vector<wav::Chunk> chunks;
    End end;
    bool canonical;
  };
  const Case cases[] = {
      {"the canonical layout",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 04 00 00 00 01 02 03 04"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 4}},
       End::kEndOfFile,
       true},
      {"no sound at all",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 00 00 00 00"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 0}},
       End::kEndOfFile,
       true},
      {"nothing after WAVE", Hex(kRiffWave), {}, End::kEndOfFile, false},
      {"odd sizes with their pad bytes",
       Hex(kRiffWave + kFmt16 + "6A 75 6E 6B 03 00 00 00 AA BB CC 00 64 61 74 61 05 00 00 00 01 02 03 04 05 00"),
       {{Id("fmt "), 12, 16}, {Id("junk"), 36, 3}, {Id("data"), 48, 5}},
       End::kEndOfFile,
       false},
      {"the last pad byte missing",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 05 00 00 00 01 02 03 04 05"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 5}},
       End::kEndOfFile,
       true},
      {"a chunk after the sound, as some recorders add",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 02 00 00 00 01 02 4C 49 53 54 04 00 00 00 49 4E 46 4F"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 2}, {Id("LIST"), 46, 4}},
       End::kEndOfFile,
       true},
      {"a recording cut off in its sound",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 E8 03 00 00 01 02 03 04"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 1000, true}},
       End::kPastEnd,
       true},
      {"a never finished recording",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 FF FF FF FF 01 02"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 0xFFFFFFFF, true}},
       End::kPastEnd,
       true},
      {"a file cut inside a chunk header",
       Hex(kRiffWave + kFmt16 + "64 61 74 61 02 00 00 00 01 02 4C 49 53"),
       {{Id("fmt "), 12, 16}, {Id("data"), 36, 2}},
       End::kCutHeader,
       true},
      {"a header cut before the data chunk",
       Hex(kRiffWave + kFmt16 + "64 61 74 61"),
       {{Id("fmt "), 12, 16}},
       End::kCutHeader,
       false},
      {"a fmt chunk cut off",
       Hex(kRiffWave + "66 6D 74 20 10 00 00 00 01 00"),
       {{Id("fmt "), 12, 16, true}},
       End::kPastEnd,
       false},
      // As ffmpeg writes it: a LIST of INFO with its ISFT, the software.
      {"LIST before the data",
       Hex(kRiffWave + kFmt16 +
           "4C 49 53 54 1A 00 00 00 49 4E 46 4F 49 53 46 54 0E 00 00 00 4C 61 76 66 35 39 2E 32 37 2E 31 30 30 00 "
           "64 61 74 61 04 00 00 00 01 02 03 04"),
       {{Id("fmt "), 12, 16}, {Id("LIST"), 36, 26}, {Id("data"), 70, 4}},
       End::kEndOfFile,
       false},
      // As sox writes 24 bits: WAVE_FORMAT_EXTENSIBLE in 40 bytes, and a
      // fact chunk with the number of sample frames.
      {"an extensible fmt and a fact chunk",
       Hex(kRiffWave +
           "66 6D 74 20 28 00 00 00 FE FF 02 00 80 BB 00 00 00 65 04 00 06 00 18 00 16 00 18 00 03 00 00 00 "
           "01 00 00 00 00 00 10 00 80 00 00 AA 00 38 9B 71 "
           "66 61 63 74 04 00 00 00 01 00 00 00 64 61 74 61 06 00 00 00 01 02 03 04 05 06"),
       {{Id("fmt "), 12, 40}, {Id("fact"), 60, 4}, {Id("data"), 72, 6}},
       End::kEndOfFile,
       false},
      {"a fmt of 18 bytes with an empty extension",
       Hex(kRiffWave + "66 6D 74 20 12 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 00 00 " +
           "64 61 74 61 00 00 00 00"),
       {{Id("fmt "), 12, 18}, {Id("data"), 38, 0}},
       End::kEndOfFile,
       false},
      {"data first",
       Hex(kRiffWave + "64 61 74 61 00 00 00 00 " + kFmt16),
       {{Id("data"), 12, 0}, {Id("fmt "), 20, 16}},
       End::kEndOfFile,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wav::ChunkWalk walk = Walk(c.content);
    EXPECT_EQ(walk.chunks, c.chunks);
    EXPECT_EQ(walk.end, c.end);
    EXPECT_EQ(walk.canonical, c.canonical);
  }
}

TEST_F(ChunkWalk, FindsNoChunksOutsideRiffWave) {
  for (const Bytes& content :
       {Bytes{}, Hex("52 49 46 46 00 00 00 00 57 41 56"),
        Hex("52 49 46 58 24 00 00 00 57 41 56 45 " + kFmt16 + "64 61 74 61 00 00 00 00"),
        Hex("52 49 46 46 24 00 00 00 41 56 49 20 " + kFmt16 + "64 61 74 61 00 00 00 00"), Bytes(44, 0)}) {
    const wav::ChunkWalk walk = Walk(content);
    EXPECT_EQ(walk.chunks, std::vector<wav::Chunk>{}) << content.size();
    EXPECT_EQ(walk.end, End::kNotRiffWave);
    EXPECT_FALSE(walk.canonical);
  }
}

// A form whose size ends where a chunk ends, with bytes after it: those are
// trailing bytes, not chunks. A size that ends elsewhere, or past the end of
// the file, is no end of the walk.
TEST_F(ChunkWalk, StopsWhereTheFormEndsAtAChunk) {
  const std::string data4 = "64 61 74 61 04 00 00 00 01 02 03 04 ";
  const std::string zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  // 4 + 24 + 12 = 40: the form ends with the data, 20 zeros after it.
  wav::ChunkWalk walk = Walk(Hex("52 49 46 46 28 00 00 00 57 41 56 45 " + kFmt16 + data4 + zeros));
  EXPECT_EQ(walk.chunks, (std::vector<wav::Chunk>{{Id("fmt "), 12, 16}, {Id("data"), 36, 4}}));
  EXPECT_EQ(walk.end, End::kFormEnd);
  EXPECT_EQ(walk.trailingBytes, 20);
  EXPECT_TRUE(walk.canonical);

  // 41 ends inside the zeros, which are walked as chunks of 8 bytes.
  walk = Walk(Hex("52 49 46 46 29 00 00 00 57 41 56 45 " + kFmt16 + data4 + zeros));
  EXPECT_EQ(walk.chunks.size(), 4u);
  EXPECT_EQ(walk.end, End::kCutHeader);
  EXPECT_EQ(walk.trailingBytes, 0);

  // Asked for the data chunk, the walk goes on past the form's end to it.
  WriteFile(dir / "f.wav", Hex("52 49 46 46 1C 00 00 00 57 41 56 45 " + kFmt16 + data4));
  wav::File file;
  wav::FileStatus status;
  ASSERT_FALSE(wav::File::OpenForReading((dir / "f.wav").string(), file, status));
  ASSERT_FALSE(wav::WalkChunks(file, status.length, walk, wav::WalkUntil::kDataChunk));
  EXPECT_EQ(walk.end, End::kData);
  ASSERT_NE(walk.Data(), nullptr);
  EXPECT_EQ(*walk.Data(), (wav::Chunk{Id("data"), 36, 4}));
}

// RF64 and BW64 keep the form's and the data's sizes in ds64, and say so
// with 0xFFFFFFFF where RIFF has them.
TEST_F(ChunkWalk, ReadsTheSizesOfRf64AndBw64FromDs64) {
  // ds64: RIFF size 76 (4C), data size 4, 1 sample, no table.
  const std::string ds64 =
      "64 73 36 34 1C 00 00 00 4C 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 ";
  for (const char* form : {"52 46 36 34 ", "42 57 36 34 "}) {
    std::string bytes = form;
    bytes += "FF FF FF FF 57 41 56 45 ";
    bytes += ds64;
    bytes += kFmt16;
    bytes += "64 61 74 61 FF FF FF FF 01 02 03 04";
    const wav::ChunkWalk walk = Walk(Hex(bytes));
    EXPECT_EQ(walk.chunks, (std::vector<wav::Chunk>{{Id("ds64"), 12, 28}, {Id("fmt "), 48, 16}, {Id("data"), 72, 4}}));
    ASSERT_TRUE(walk.ds64.has_value());
    EXPECT_EQ(walk.ds64->riffSize, 76u);
    EXPECT_EQ(walk.ds64->sampleCount, 1u);
    EXPECT_EQ(walk.formSize, 76u);
    EXPECT_EQ(walk.end, End::kEndOfFile);
    EXPECT_FALSE(walk.canonical);
  }
}

// The first fmt chunk gives the format wherever it stands, with the fields
// of the extensible one when it has them.
TEST_F(ChunkWalk, ReadsTheFirstFormatChunk) {
  wav::ChunkWalk walk =
      Walk(Hex(kRiffWave + "4A 55 4E 4B 02 00 00 00 00 00 " +
               "66 6D 74 20 28 00 00 00 FE FF 02 00 80 BB 00 00 00 65 04 00 06 00 18 00 16 00 14 00 03 00 00 00 "
               "03 00 00 00 00 00 10 00 80 00 00 AA 00 38 9B 71 " +
               kFmt16 + "64 61 74 61 00 00 00 00"));
  ASSERT_TRUE(walk.format.has_value());
  EXPECT_EQ(walk.fmtIndex, std::optional<std::size_t>{1});
  EXPECT_EQ(walk.format->audioFormat, 0xFFFE);
  EXPECT_EQ(walk.format->channels, 2);
  EXPECT_EQ(walk.format->sampleRate, 48000u);
  EXPECT_EQ(walk.format->byteRate, 288000u);
  EXPECT_EQ(walk.format->blockAlign, 6);
  EXPECT_EQ(walk.format->bitsPerSample, 24);
  EXPECT_EQ(walk.format->extensible, (wav::WaveFormat::Extensible{20, 3, 3}));
  EXPECT_TRUE(walk.format->StoredInFrames());

  // Too short to hold its fields: a fmt chunk, but no format.
  walk = Walk(Hex(kRiffWave + "66 6D 74 20 04 00 00 00 01 00 02 00 64 61 74 61 00 00 00 00"));
  EXPECT_EQ(walk.fmtIndex, std::optional<std::size_t>{0});
  EXPECT_FALSE(walk.format.has_value());
}

TEST(FormatCodeText, NamesTheCommonCodes) {
  EXPECT_EQ(wav::FormatCodeText(1), "PCM");
  EXPECT_EQ(wav::FormatCodeText(3), "IEEE float");
  EXPECT_EQ(wav::FormatCodeText(0x11), "IMA ADPCM");
  EXPECT_EQ(wav::FormatCodeText(0x1234), "format 0x1234");
  EXPECT_EQ(wav::FormatCodeText(0x12345678), "format 0x12345678");
}

// Chunks of no data, 8 bytes each: 1,000 of them fill the file and are all
// listed; one more, and the walk stops after the 1,000th and says so.
TEST_F(ChunkWalk, StopsAfterAThousandChunks) {
  for (const std::size_t count : {std::size_t{1000}, std::size_t{1001}}) {
    Bytes content = Hex(kRiffWave);
    for (std::size_t i = 0; i < count; ++i) {
      const Bytes empty = Hex("6A 75 6E 6B 00 00 00 00");
      content.insert(content.end(), empty.begin(), empty.end());
    }
    const wav::ChunkWalk walk = Walk(content);
    ASSERT_EQ(walk.chunks.size(), 1000u);
    EXPECT_EQ(walk.chunks.back(), (wav::Chunk{Id("junk"), 12 + 999 * 8, 0}));
    EXPECT_EQ(walk.end, count == 1000 ? End::kEndOfFile : End::kChunkLimit) << count;
  }
}

// Offsets past 4 GiB in a sparse file: a data chunk of nearly 4 GiB, and a
// chunk after it.
TEST_F(ChunkWalk, CountsOffsetsPastFourGiB) {
  const std::int64_t after = 36 + 8 + 0xFFFF'FFF0LL;
  const Bytes tail = Hex("4C 49 53 54 02 00 00 00 41 42");
  WriteFile(dir / "big.wav", Hex(kRiffWave + kFmt16 + "64 61 74 61 F0 FF FF FF"));
  fs::resize_file(dir / "big.wav", static_cast<std::uintmax_t>(after));
  {
    std::FILE* out = std::fopen((dir / "big.wav").c_str(), "ab");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), out), tail.size());
    ASSERT_EQ(std::fclose(out), 0);
  }
  const wav::ChunkWalk walk = WalkFile(dir / "big.wav");
  EXPECT_EQ(walk.chunks, (std::vector<wav::Chunk>{
                             {Id("fmt "), 12, 16}, {Id("data"), 36, 0xFFFFFFF0}, {Id("LIST"), 4'294'967'324, 2}}));
  EXPECT_EQ(walk.end, End::kEndOfFile);
  EXPECT_TRUE(walk.canonical);
}

TEST(ChunkIdText, ShowsEachByteThroughTheCodePage) {
  EXPECT_EQ(wav::ChunkIdText(Id("fmt ")), "fmt ");
  EXPECT_EQ(wav::ChunkIdText({0x00, 0x80, 0xE9, 0x81}), std::string("\0\u20AC\u00E9\u0081", 8));
}

// The first departure from the canonical layout, in the order of the file.
TEST(CanonicalLayoutDeparture, NamesTheFirstFieldThatDeparts) {
  const wav::FixedText4 riff{U'R', U'I', U'F', U'F'}, wave{U'W', U'A', U'V', U'E'}, fmt{U'f', U'm', U't', U' '},
      data{U'd', U'a', U't', U'a'}, list{U'L', U'I', U'S', U'T'};
  const auto header = [&](wav::FixedText4 a, wav::FixedText4 b, wav::FixedText4 c, std::int32_t size,
                          wav::FixedText4 d) {
    wav::WavHeader h;
    h.ChunkID = a;
    h.Format = b;
    h.Subchunk1ID = c;
    h.Subchunk1Size = size;
    h.Subchunk2ID = d;
    return h;
  };
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header(riff, wave, fmt, 16, data)), "");
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header(riff, wave, fmt, 16, list)), R"("data" should be at 36, not "LIST")");
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header(riff, wave, fmt, 40, list)),
            R"(the "fmt " chunk should be 16 bytes long, not 40)");
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header(riff, wave, fmt, -1, data)),
            R"(the "fmt " chunk should be 16 bytes long, not 4294967295)");
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header(riff, wave, list, 16, data)), R"("fmt " should be at 12, not "LIST")");
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header(riff, data, fmt, 16, data)), R"("WAVE" should be at 8, not "data")");
  EXPECT_EQ(wav::CanonicalLayoutDeparture(header({U'R', U'I', U'F', U'X'}, list, list, 0, list)),
            R"("RIFF" should be at 0, not "RIFX")");
}

// Files made by the tools of the field, when they are installed: a raw
// recording of 600 bytes turned into a WAV file.
class ChunksOfRealFiles : public ChunkWalk {
 protected:
  void Make(const std::string& command) {
    WriteFile(dir / "raw", testing_support::Pattern(600));
    const std::string run = "cd '" + dir.String() + "' && " + command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
  }
  static bool Installed(const std::string& program) { return testing_support::Installed(program); }
};

TEST_F(ChunksOfRealFiles, FfmpegPutsAListBeforeTheData) {
  if (!Installed("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (tools/deps.sh installs it)";
  Make("ffmpeg -nostdin -f s16le -ar 44100 -ac 2 -i raw out.wav");
  const wav::ChunkWalk walk = WalkFile(dir / "out.wav");
  // The LIST holds INFO and an ISFT chunk of "Lavf" and libavformat's
  // version of three numbers: 26 bytes while they have 2, 2 and 3 digits.
  EXPECT_EQ(walk.chunks, (std::vector<wav::Chunk>{{Id("fmt "), 12, 16}, {Id("LIST"), 36, 26}, {Id("data"), 70, 600}}));
  EXPECT_EQ(walk.end, End::kEndOfFile);
  EXPECT_FALSE(walk.canonical);
  EXPECT_EQ(fs::file_size(dir / "out.wav"), 678u);
}

TEST_F(ChunksOfRealFiles, SoxWritesAnExtensibleFmtAndAFactChunkAt24Bits) {
  if (!Installed("sox")) GTEST_SKIP() << "sox is not installed (tools/deps.sh installs it)";
  Make("sox -t raw -r 48000 -b 24 -c 2 -e signed-integer raw out.wav");
  const wav::ChunkWalk walk = WalkFile(dir / "out.wav");
  EXPECT_EQ(walk.chunks, (std::vector<wav::Chunk>{{Id("fmt "), 12, 40}, {Id("fact"), 60, 4}, {Id("data"), 72, 600}}));
  EXPECT_EQ(walk.end, End::kEndOfFile);
  EXPECT_FALSE(walk.canonical);
}

TEST_F(ChunksOfRealFiles, FfmpegWritesRf64WithItsSizesInDs64) {
  if (!Installed("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (tools/deps.sh installs it)";
  Make("ffmpeg -nostdin -f s16le -ar 44100 -ac 2 -i raw -rf64 always out.wav");
  const wav::ChunkWalk walk = WalkFile(dir / "out.wav");
  EXPECT_EQ(walk.form, wav::Form::kRf64);
  EXPECT_EQ(walk.chunks,
            (std::vector<wav::Chunk>{
                {Id("ds64"), 12, 28}, {Id("fmt "), 48, 16}, {Id("LIST"), 72, 26}, {Id("data"), 106, 600}}));
  EXPECT_EQ(walk.formSize, 714u - 8);  // 106 + 8 + 600 bytes
  EXPECT_EQ(walk.end, End::kEndOfFile);
}

TEST_F(ChunksOfRealFiles, SoxWritesTheCanonicalLayoutAt16Bits) {
  if (!Installed("sox")) GTEST_SKIP() << "sox is not installed (tools/deps.sh installs it)";
  Make("sox -t raw -r 44100 -b 16 -c 2 -e signed-integer raw out.wav");
  const wav::ChunkWalk walk = WalkFile(dir / "out.wav");
  EXPECT_EQ(walk.chunks, (std::vector<wav::Chunk>{{Id("fmt "), 12, 16}, {Id("data"), 36, 600}}));
  EXPECT_TRUE(walk.canonical);
}

}  // namespace
