// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/interrupts.h"
#include "cli/create_report.h"
#include "cli/display_report.h"
#include "files/paths.h"
#include "tests/string_output.h"
#include "tests/test_support.h"
#include "text/escapes.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::StringOutput;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// The directory comes back so that directory, slash and name rebuild a usable path: a bare name
// gives ".", and "/song.raw" gives an empty directory, since "" + "/" + "song.raw" is the root
// path again. A path that ends in a slash has an empty name. The output path keeps the given
// spelling: no "./" is put before a bare name, and "../x" is not resolved.
TEST(GivenPath, SplitsAtTheLastSeparatorAndKeepsTheSpelling) {
  EXPECT_EQ(wav::SplitPath("song.raw").directory, ".");
  EXPECT_EQ(wav::SplitPath("song.raw").name, "song.raw");
  EXPECT_EQ(wav::SplitPath("/song.raw").directory, "");
  EXPECT_EQ(wav::SplitPath("a/b/song.raw").directory, "a/b");
  EXPECT_EQ(wav::SplitPath("a/b/").name, "");
  EXPECT_EQ(cli::GivenOutputPath("song.raw"), "WAV-HEADER-PLUS-song.raw.WAV");
  EXPECT_EQ(cli::GivenOutputPath("../x/song.raw"), "../x/WAV-HEADER-PLUS-song.raw.WAV");
}

// The 44 bytes of a canonical header with little-endian numbers. E4 BA 0E 00 is 965,348 and C0 BA
// 0E 00 is 965,312, so both sizes fit a file of exactly 965,356 bytes. Tests that store fewer
// bytes after this header get a file whose sizes claim too much.
const char* kPicturedHeader =
    "52 49 46 46 E4 BA 0E 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 "
    "44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 C0 BA 0E 00";

// As ffmpeg writes it, a LIST chunk (at 36) before the data (at 60), and
// between them an odd-sized chunk (at 48) with its pad byte, whose id holds a
// control and bytes of the code page: 6A 0A E9 81 is "j", a line feed, "é"
// and U+0081.
const char* kListAndOddChunk =
    "52 49 46 46 3E 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
    "01 00 08 00 4C 49 53 54 04 00 00 00 49 4E 46 4F 6A 0A E9 81 03 00 00 00 AA BB CC 00 "
    "64 61 74 61 02 00 00 00 80 80";

// A recording of 1,000 bytes of sound, cut off after 4 of them.
const char* kCutOff =
    "52 49 46 46 0C 04 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
    "01 00 08 00 64 61 74 61 E8 03 00 00 01 02 03 04";

// Four bytes of 8-bit sound in the canonical layout, its sizes right.
const char* kFourFramesAndZeros =
    "52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
    "01 00 08 00 64 61 74 61 04 00 00 00 01 02 03 04";

// Joins two byte strings into a new one. It puts no pad byte between them, so a caller that joins
// chunks has to supply the padding in its own bytes.
Bytes Cat(const Bytes& first, const Bytes& second) {
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  return both;
}

// The run's paths: the texts of these, which must outlive it.
std::vector<const char*> Views(const std::vector<std::string>& paths) {
  // These pointers lead into the strings of `paths`. A string that is changed, moved or destroyed
  // afterwards leaves its pointer dangling, so a test does all its insertions before it calls
  // this.
  std::vector<const char*> views;
  views.reserve(paths.size());
  // The loop variable has to be a reference: with a copy, each pointer would lead into a string
  // that dies at the end of its round.
  for (const std::string& path : paths) views.push_back(path.c_str());
  return views;
}

// Runs the command line on the paths and keeps what it wrote where.
struct Outcome {
  // The whole run takes place in this constructor, so a test may pass temporary paths: they live
  // until the constructor returns, and the object keeps only what was written and the status.
  // Stream settings other than the two outputs stay at their defaults; tests that need a terminal,
  // a delay or a stop descriptor call the command line themselves.
  Outcome(cli::CommandLineAction action, bool json, const std::vector<std::string>& paths) {
    status = cli::RunCommandLine({.action = action, .json = json, .paths = Views(paths)}, {out, err}).status;
  }
  StringOutput out;
  StringOutput err;
  int status = -1;
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory,
// and no test sees the files that another one wrote.
class CommandLine : public ::testing::Test {
 protected:
  // Returns a new string on each call. Its `c_str()` may go straight into a run only if the run
  // ends within the same full expression; otherwise the string needs a name of its own.
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  TempDir dir;
};

// Runs eight files in one call and compares each output line as a whole, so a change in key order,
// spacing or number format shows. Missing header bytes count as zero and the two correct sizes are
// the length less 8 and less 44: the ten-byte file gives 2 and -34, the empty one -8 and -44.
// Header numbers are signed here, so a field of four FF bytes is -1.
TEST_F(CommandLine, DisplayJsonGivesOneObjectPerFileInTheirOrder) {
  Bytes correct = Hex(kPicturedHeader);
  // 44 bytes of header and 965,312 of sound make 965,356, the one length at which both stored
  // sizes hold: 965,356 - 8 = 965,348 and 965,356 - 44 = 965,312.
  correct.resize(965356, 0x5A);
  WriteFile(dir / "correct.wav", correct);
  WriteFile(dir / "empty", {});
  // The file ends two bytes into the Format field. The size 24 08 00 00 is 2084, Format becomes
  // "WA" and two zero characters, and every later field is zero.
  WriteFile(dir / "ten", Hex("52 49 46 46 24 08 00 00 57 41"));
  WriteFile(dir / "header-only", Hex(kPicturedHeader));
  WriteFile(dir / "all-ff", Bytes(100, 0xFF));
  WriteFile(dir / "sparse", Hex(kPicturedHeader));
  // 3,221,225,472 is above 2,147,483,647, so the length and the sizes worked out from it must not
  // pass through a signed 32-bit number. The form ends at 8 + 965,348 = 965,356, which leaves
  // 3,220,260,116 trailing bytes.
  fs::resize_file(dir / "sparse", 3'221'225'472);  // 3 GiB, nearly all a hole
  WriteFile(dir / "list-odd.wav", Hex(kListAndOddChunk));
  WriteFile(dir / "cut.wav", Hex(kCutOff));
  // The form ends with the data, as its size says: the hole after it is
  // none of its chunks, only bytes that trail it.
  const std::string none = R"("chunks": [], "canonical": false, "sizesMatch": null, "format": null, "data": null, )"
                           R"("trailingBytes": 0)";
  // The numbers agree with one another: 2 channels of 16 bits make a block of 4 bytes, and 44,100
  // blocks a second make 176,400 bytes.
  const std::string stereo16 =
      R"("format": {"audioFormat": 1, "channels": 2, "sampleRate": 44100, "byteRate": 176400, "blockAlign": 4, )"
      R"("bitsPerSample": 16}, )";
  // One byte per frame at 8,000 Hz, so the seconds are the frames present divided by 8,000: 2
  // frames give 0.00025, and the 4 present in the cut file give 0.0005, which the JSON spells
  // 5e-04.
  const std::string mono8 =
      R"("format": {"audioFormat": 1, "channels": 1, "sampleRate": 8000, "byteRate": 8000, "blockAlign": 1, )"
      R"("bitsPerSample": 8}, )";
  // 965,312 bytes are 241,328 frames of 4 bytes, 5.47 s at 44,100 Hz.
  const std::string picturedData = R"("data": {"offset": 36, "size": 965312, "presentSize": 965312, "frames": 241328, )"
                                   R"("seconds": 5.472290249433106}, )";

  // Each file, and its object after the "file" key: the fields, then the chunks.
  const struct {
    std::string name;
    std::string fields;
    std::string chunks;
  } cases[] = {
      {"correct.wav",
       R"("ChunkID": "RIFF", "ChunkSize": 965348, "Format": "WAVE", "Subchunk1ID": "fmt ", "Subchunk1Size": 16, )"
       R"("AudioFormat": 1, "NumChannels": 2, "SampleRate": 44100, "ByteRate": 176400, "BlockAlign": 4, )"
       R"("BitsPerSample": 16, "Subchunk2ID": "data", "Subchunk2Size": 965312, "FileLength": 965356, )"
       R"("CorrectChunkSize": 965348, "CorrectDataSize": 965312)",
       R"("chunks": [{"id": "fmt ", "offset": 12, "size": 16}, {"id": "data", "offset": 36, "size": 965312}], )"
       R"("canonical": true, "sizesMatch": true, )" +
           stereo16 + picturedData + R"("trailingBytes": 0)"},
      {"empty",
       R"("ChunkID": "\u0000\u0000\u0000\u0000", "ChunkSize": 0, "Format": "\u0000\u0000\u0000\u0000", )"
       R"("Subchunk1ID": "\u0000\u0000\u0000\u0000", "Subchunk1Size": 0, "AudioFormat": 0, "NumChannels": 0, )"
       R"("SampleRate": 0, "ByteRate": 0, "BlockAlign": 0, "BitsPerSample": 0, )"
       R"("Subchunk2ID": "\u0000\u0000\u0000\u0000", "Subchunk2Size": 0, "FileLength": 0, )"
       R"("CorrectChunkSize": -8, "CorrectDataSize": -44)",
       none},
      {"ten",
       R"("ChunkID": "RIFF", "ChunkSize": 2084, "Format": "WA\u0000\u0000", )"
       R"("Subchunk1ID": "\u0000\u0000\u0000\u0000", "Subchunk1Size": 0, "AudioFormat": 0, "NumChannels": 0, )"
       R"("SampleRate": 0, "ByteRate": 0, "BlockAlign": 0, "BitsPerSample": 0, )"
       R"("Subchunk2ID": "\u0000\u0000\u0000\u0000", "Subchunk2Size": 0, "FileLength": 10, )"
       R"("CorrectChunkSize": 2, "CorrectDataSize": -34)",
       none},
      {"header-only",
       R"("ChunkID": "RIFF", "ChunkSize": 965348, "Format": "WAVE", "Subchunk1ID": "fmt ", "Subchunk1Size": 16, )"
       R"("AudioFormat": 1, "NumChannels": 2, "SampleRate": 44100, "ByteRate": 176400, "BlockAlign": 4, )"
       R"("BitsPerSample": 16, "Subchunk2ID": "data", "Subchunk2Size": 965312, "FileLength": 44, )"
       R"("CorrectChunkSize": 36, "CorrectDataSize": 0)",
       R"("chunks": [{"id": "fmt ", "offset": 12, "size": 16}, )"
       R"({"id": "data", "offset": 36, "size": 965312, "pastEnd": true}], "canonical": true, )"
       R"("sizesMatch": false, )" +
           stereo16 +
           R"("data": {"offset": 36, "size": 965312, "presentSize": 0, "frames": 0, "seconds": 0}, )"
           R"("trailingBytes": 0)"},
      {"all-ff",
       "\"ChunkID\": \"\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\", \"ChunkSize\": -1, "
       "\"Format\": \"\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\", \"Subchunk1ID\": \"\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\", "
       R"("Subchunk1Size": -1, "AudioFormat": -1, "NumChannels": -1, "SampleRate": -1, "ByteRate": -1, )"
       R"("BlockAlign": -1, "BitsPerSample": -1, )"
       "\"Subchunk2ID\": \"\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\", "
       R"("Subchunk2Size": -1, "FileLength": 100, "CorrectChunkSize": 92, "CorrectDataSize": 56)",
       none},
      {"sparse",
       R"("ChunkID": "RIFF", "ChunkSize": 965348, "Format": "WAVE", "Subchunk1ID": "fmt ", "Subchunk1Size": 16, )"
       R"("AudioFormat": 1, "NumChannels": 2, "SampleRate": 44100, "ByteRate": 176400, "BlockAlign": 4, )"
       R"("BitsPerSample": 16, "Subchunk2ID": "data", "Subchunk2Size": 965312, "FileLength": 3221225472, )"
       R"("CorrectChunkSize": 3221225464, "CorrectDataSize": 3221225428)",
       R"("chunks": [{"id": "fmt ", "offset": 12, "size": 16}, {"id": "data", "offset": 36, "size": 965312}], )"
       R"("canonical": true, "sizesMatch": true, )" +
           stereo16 + picturedData + R"("trailingBytes": 3220260116)"},
      {"list-odd.wav",
       R"("ChunkID": "RIFF", "ChunkSize": 62, "Format": "WAVE", "Subchunk1ID": "fmt ", "Subchunk1Size": 16, )"
       R"("AudioFormat": 1, "NumChannels": 1, "SampleRate": 8000, "ByteRate": 8000, "BlockAlign": 1, )"
       R"("BitsPerSample": 8, "Subchunk2ID": "LIST", "Subchunk2Size": 4, "FileLength": 70, )"
       R"("CorrectChunkSize": 62, "CorrectDataSize": 26)",
       R"("chunks": [{"id": "fmt ", "offset": 12, "size": 16}, {"id": "LIST", "offset": 36, "size": 4}, )"
       "{\"id\": \"j\\n\xc3\xa9\\u0081\", \"offset\": 48, \"size\": 3}, "
       R"({"id": "data", "offset": 60, "size": 2}], "canonical": false, "sizesMatch": true, )" +
           mono8 +
           R"("data": {"offset": 60, "size": 2, "presentSize": 2, "frames": 2, "seconds": 0.00025}, )"
           R"("trailingBytes": 0)"},
      {"cut.wav",
       R"("ChunkID": "RIFF", "ChunkSize": 1036, "Format": "WAVE", "Subchunk1ID": "fmt ", "Subchunk1Size": 16, )"
       R"("AudioFormat": 1, "NumChannels": 1, "SampleRate": 8000, "ByteRate": 8000, "BlockAlign": 1, )"
       R"("BitsPerSample": 8, "Subchunk2ID": "data", "Subchunk2Size": 1000, "FileLength": 48, )"
       R"("CorrectChunkSize": 40, "CorrectDataSize": 4)",
       R"("chunks": [{"id": "fmt ", "offset": 12, "size": 16}, )"
       R"({"id": "data", "offset": 36, "size": 1000, "pastEnd": true}], "canonical": true, )"
       R"("sizesMatch": false, )" +
           mono8 +
           R"("data": {"offset": 36, "size": 1000, "presentSize": 4, "frames": 4, "seconds": 5e-04}, )"
           R"("trailingBytes": 0)"},
  };
  std::vector<std::string> paths;
  paths.reserve(std::size(cases));
  // The paths follow the order of the table, and this order is what lets the loop below match the
  // n-th output line to the n-th case.
  for (const auto& c : cases) paths.push_back(PathOf(c.name));
  Outcome run(cli::CommandLineAction::Display, true, paths);
  std::istringstream lines(run.out.str());
  std::string line;
  for (const auto& c : cases) {
    // An assertion rather than an expectation: after a missing line there is nothing left to
    // compare, and the test ends with the name of the first file that got none.
    ASSERT_TRUE(std::getline(lines, line)) << "no line for " << c.name;
    EXPECT_EQ(line, "{\"file\": \"" + PathOf(c.name) + "\", \"ok\": true, " + c.fields + ", " + c.chunks + "}")
        << c.name;
  }
  // Splitting at line feeds works because the line feed in the odd chunk's id is written as an
  // escape. A raw one would cut that object in two and show up here as a line too many.
  EXPECT_FALSE(std::getline(lines, line)) << "more lines than files: " << line;
  EXPECT_EQ(run.err.str(), "");
  EXPECT_EQ(run.status, cli::kExitSuccess);
}

// Five bytes: the id and the first byte of the size, 0A, which with three missing zeros reads as
// 10. The correct sizes go below zero, 5 - 8 = -3 and 5 - 44 = -39. Values start in column 33,
// since the longest label has 30 characters and two spaces follow it.
TEST_F(CommandLine, DisplayLinesAlignEveryValueInOneColumn) {
  WriteFile(dir / "short", Hex("52 49 46 46 0A"));
  // The expected text is the complete output, so a row that is added, dropped or moved fails the
  // test as well as a changed value does.
  Outcome run(cli::CommandLineAction::Display, false, {PathOf("short")});
  const std::string expected = "File                            " + PathOf("short") +
                               "\n"
                               "ID                              RIFF\n"
                               "Chunk Size  FL -8               10\n"
                               "Format                          \\x00\\x00\\x00\\x00\n"
                               "fmt                             \\x00\\x00\\x00\\x00\n"
                               "16 for PCM                      0\n"
                               "PCM = 1                         0\n"
                               "Channels                        0\n"
                               "Sample Rate                     0\n"
                               "Byte Rate                       0\n"
                               "Block Align                     0\n"
                               "Bits per sample                 0\n"
                               "Data                            \\x00\\x00\\x00\\x00\n"
                               "Data Size                       0\n"
                               "FS                              5\n"
                               "Chunk size of a correct header  -3\n"
                               "Data size of a correct header   -39\n"
                               "Chunks                          none: not a RIFF, RF64 or BW64 WAVE file\n"
                               "Canonical 44-byte layout        no\n";
  EXPECT_EQ(run.out.str(), expected);
  EXPECT_EQ(run.status, cli::kExitSuccess);
}

// Several files in one run: each file's lines in the order given, and a
// file that cannot be read only on standard error.
TEST_F(CommandLine, DisplayLinesOfSeveralFilesFollowOneAnother) {
  Bytes pictured = Hex(kPicturedHeader);
  // This leaves 4,044 - 44 = 4,000 bytes of sound under a header that claims 965,312. The display
  // counts what is present: 4,000 / 4 = 1,000 frames, and 1,000 / 44,100 = 0.023 s.
  pictured.resize(4044, 0x5A);
  WriteFile(dir / "song.wav", pictured);
  WriteFile(dir / "list-odd.wav", Hex(kListAndOddChunk));
  // The missing file stands in the middle, so the run has to go on after a failure, and the good
  // file after it must not bring the status back to success.
  Outcome run(cli::CommandLineAction::Display, false, {PathOf("song.wav"), PathOf("missing"), PathOf("list-odd.wav")});
  EXPECT_EQ(run.out.str(), "File                            " + PathOf("song.wav") +
                               "\n"
                               "ID                              RIFF\n"
                               "Chunk Size  FL -8               965348\n"
                               "Format                          WAVE\n"
                               "fmt                             fmt \n"
                               "16 for PCM                      16\n"
                               "PCM = 1                         1\n"
                               "Channels                        2\n"
                               "Sample Rate                     44100\n"
                               "Byte Rate                       176400\n"
                               "Block Align                     4\n"
                               "Bits per sample                 16\n"
                               "Data                            data\n"
                               "Data Size                       965312\n"
                               "FS                              4044\n"
                               "Chunk size of a correct header  4036\n"
                               "Data size of a correct header   4000\n"
                               "Chunk                           fmt  at 12, size 16\n"
                               "Chunk                           data at 36, size 965312, past the end of the file\n"
                               "Sound format                    PCM, 2 channels, 44100 Hz, 16 bits\n"
                               "Sound data                      at 36, 965312 bytes stored, 4000 present, 1000 "
                               "frames, 0.023 s\n"
                               "Canonical 44-byte layout        yes; the RIFF size and the data size do not match "
                               "the file\n"
                               "File                            " +
                               PathOf("list-odd.wav") +
                               "\n"
                               "ID                              RIFF\n"
                               "Chunk Size  FL -8               62\n"
                               "Format                          WAVE\n"
                               "fmt                             fmt \n"
                               "16 for PCM                      16\n"
                               "PCM = 1                         1\n"
                               "Channels                        1\n"
                               "Sample Rate                     8000\n"
                               "Byte Rate                       8000\n"
                               "Block Align                     1\n"
                               "Bits per sample                 8\n"
                               "Data                            LIST\n"
                               "Data Size                       4\n"
                               "FS                              70\n"
                               "Chunk size of a correct header  62\n"
                               "Data size of a correct header   26\n"
                               "Chunk                           fmt  at 12, size 16\n"
                               "Chunk                           LIST at 36, size 4\n"
                               "Chunk                           j\\n\xc3\xa9\\u0081 at 48, size 3\n"
                               "Chunk                           data at 60, size 2\n"
                               "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
                               "Sound data                      at 60, 2 bytes, 2 frames, 0.000 s\n"
                               "Canonical 44-byte layout        no\n");
  // The reason is asked of the standard library at run time, so the test does not depend on how a
  // platform words the error.
  EXPECT_EQ(run.err.str(),
            "wavheader: cannot open '" + PathOf("missing") + "': " + std::generic_category().message(ENOENT) + "\n");
  EXPECT_EQ(run.status, cli::kExitFailure);
}

// The metadata's lines and JSON: a Latin-1 tag as its characters, bytes
// that are neither Latin-1 nor UTF-8 in the display's escapes and in JSON
// as an array of bytes, times at the file's rate, and a cue point's label.
TEST_F(CommandLine, DisplayShowsTheMetadataTextsAsNamesAreShown) {
  // 602 bytes is the size that the chunk header below gives as 5A 02 00 00. Everything but the
  // description's first letter and the time reference stays zero, which is why the other texts are
  // shown empty, the version as 0 and the UMID as null.
  Bytes bext(602, 0);
  bext[0] = 'D';
  // 1 h 1 min 1.5 s at 8,000 Hz: 29,292,000 samples.
  const Bytes timeReference = Hex("E0 F5 BE 01 00 00 00 00");
  // Offset 338 is where the time reference starts, after text fields of 256, 32, 32, 10 and 8
  // bytes. E0 F5 BE 01 is 29,292,000 in little-endian order, and 29,292,000 / 8,000 = 3,661.5 s.
  std::copy(timeReference.begin(), timeReference.end(), bext.begin() + 338);
  // The sizes of the two LIST chunks have to agree with their contents. INFO holds 4 bytes for its
  // type, 8 + 5 + 1 for INAM with its pad byte and 8 + 3 + 1 for ICMT, which makes 30, or 1E. The
  // other holds 4 + 8 + 6 = 18, or 12 in hex. The cue point and the label are tied by the id 7
  // that both carry.
  const Bytes file =
      Cat(Cat(Hex("52 49 46 46 00 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
                  "01 00 08 00 "
                  // LIST/INFO: INAM "Caf\xE9", ICMT "\x85\x1B!"
                  "4C 49 53 54 1E 00 00 00 49 4E 46 4F 49 4E 41 4D 05 00 00 00 43 61 66 E9 00 00 "
                  "49 43 4D 54 03 00 00 00 85 1B 21 00 "
                  // one cue point at frame 4000, labelled "Go"
                  "63 75 65 20 1C 00 00 00 01 00 00 00 07 00 00 00 00 00 00 00 64 61 74 61 00 00 00 00 00 00 00 00 "
                  "A0 0F 00 00 "
                  "4C 49 53 54 12 00 00 00 61 64 74 6C 6C 61 62 6C 06 00 00 00 07 00 00 00 47 6F "
                  "62 65 78 74 5A 02 00 00"),
              bext),
          Hex("64 61 74 61 02 00 00 00 01 02"));
  WriteFile(dir / "tagged.wav", file);
  Outcome lines(cli::CommandLineAction::Display, false, {PathOf("tagged.wav")});
  const std::string text = lines.out.str();
  // After the canonical line, the last of the lines that every display has.
  const std::string expected =
      "\nInfo tag                        INAM  Caf\xc3\xa9\n"
      "Info tag                        ICMT  \\x85\\x1b!\n"
      "bext description                D\n"
      "bext originator                 \n"
      "bext originator reference       \n"
      "bext origination date           \n"
      "bext origination time           \n"
      "bext time reference             29292000 samples, 01:01:01.500 at 8000 Hz\n"
      "bext version                    0\n"
      "bext coding history             \n"
      "Cue point                       7 at frame 4000, 0.500 s\n"
      "Cue label                       Go\n";
  // Must come before the subtraction in the next line: the sizes are unsigned, so a shorter output
  // would wrap to a huge position and `substr` would throw instead of reporting a mismatch.
  ASSERT_GE(text.size(), expected.size());
  // Compares the end of the output. The expected text starts with a line feed, so its first row
  // has to begin a line, and nothing may follow its last row.
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << text;

  Outcome json(cli::CommandLineAction::Display, true, {PathOf("tagged.wav")});
  // The search pins the metadata object and the two braces that close the file's object, so the
  // metadata has to come last. The comment with bytes 85 1B 21 appears as the numbers 133, 27 and
  // 33.
  EXPECT_NE(json.out.str().find(
                R"(, "metadata": {"info": [{"id": "INAM", "text": "Café"}, {"id": "ICMT", "text": [133, 27, 33]}], )"
                R"("bext": {"description": "D", "originator": "", "originatorReference": "", "originationDate": "", )"
                R"("originationTime": "", "timeReference": 29292000, "timeReferenceSeconds": 3661.5, "version": 0, )"
                R"("umid": null, "codingHistory": ""}, "ixml": null, "cues": [{"id": 7, "frame": 4000, )"
                R"("seconds": 0.5, "label": "Go", "note": null}], "warnings": []}})"),
            std::string::npos)
      << json.out.str();
}

// The lines after the three sizes, for people: each chunk, and whether the
// file is the canonical layout.
TEST_F(CommandLine, DisplayLinesListTheChunks) {
  // The RIFF size stays 0 here, although the finished file has 12 + 1001 * 8 = 8,020 bytes; the
  // walk is expected to list the chunks all the same.
  Bytes thousandAndOne = Hex("52 49 46 46 00 00 00 00 57 41 56 45");
  std::string thousand;
  for (int i = 0; i < 1001; ++i) {
    // The smallest chunk there is: an id and a size of 0, eight bytes in all, which makes the
    // offsets easy to foretell.
    const Bytes empty = Hex("6A 75 6E 6B 00 00 00 00");
    thousandAndOne.insert(thousandAndOne.end(), empty.begin(), empty.end());
    // The file gets 1,001 chunks but the expected text only 1,000 rows, the last of them at 12 + 8
    // * 999 = 8,004. The remaining chunk is what makes the display say that it stopped.
    if (i < 1000) thousand += "Chunk                           junk at " + std::to_string(12 + 8 * i) + ", size 0\n";
  }
  const struct {
    const char* name;
    Bytes content;
    // Everything that follows the row with the correct data size, to the end of the output. The
    // rows before it are left to the tests that compare whole displays.
    std::string lines;
  } cases[] = {
      {"list-odd.wav", Hex(kListAndOddChunk),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           LIST at 36, size 4\n"
       "Chunk                           j\\n\xc3\xa9\\u0081 at 48, size 3\n"
       "Chunk                           data at 60, size 2\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 60, 2 bytes, 2 frames, 0.000 s\n"
       "Canonical 44-byte layout        no\n"},
      {"cut.wav", Hex(kCutOff),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 1000, past the end of the file\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 1000 bytes stored, 4 present, 4 frames, 0.001 s\n"
       "Canonical 44-byte layout        yes; the RIFF size and the data size do not match the file\n"},
      {"riff-wave-only.wav", Hex("52 49 46 46 04 00 00 00 57 41 56 45"),
       "Chunks                          none\n"
       "Sound format                    no \"fmt \" chunk\n"
       "Sound data                      no \"data\" chunk\n"
       "Canonical 44-byte layout        no\n"},
      {"thousand-and-one.wav", thousandAndOne,
       thousand + "Chunks                          stopped after 1000; the file goes on\n"
                  "Sound format                    no \"fmt \" chunk\n"
                  "Sound data                      no \"data\" chunk\n"
                  "Canonical 44-byte layout        no\n"},
      // Written to a pipe: the sizes that the writer never came back to,
      // and 1,601 bytes of 16-bit sound, the last frame cut.
      {"pipe.wav",
       Cat(Hex("52 49 46 46 24 F0 FF 7F 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 80 3E 00 00 "
               "02 00 10 00 64 61 74 61 00 F0 FF 7F"),
           Bytes(1601, 0x11)),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 2147479552, past the end of the file\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 16 bits\n"
       "Sound data                      at 36, 2147479552 bytes stored, 1601 present, 800 frames, 0.100 s\n"
       "Canonical 44-byte layout        yes; the RIFF size and the data size do not match the file\n"},
      // A "fmt " chunk whose bytes were zeroed, as a lost header leaves it.
      {"zero-fmt.wav",
       Hex("52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
           "00 00 00 00 64 61 74 61 04 00 00 00 01 02 03 04"),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 4\n"
       "Sound format                    format 0x0000, 0 channels, 0 Hz, 0 bits; no player can play a format of 0 "
       "channels, a sample rate of 0 and a block align of 0\n"
       "Sound data                      at 36, 4 bytes\n"
       "Canonical 44-byte layout        yes\n"},
      // A LIST after the data: the sound ends where the data size says.
      {"list-after.wav",
       Cat(Hex("52 49 46 46 34 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
               "01 00 08 00 64 61 74 61 04 00 00 00 01 02 03 04"),
           Hex("4C 49 53 54 04 00 00 00 49 4E 46 4F")),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 4\n"
       "Chunk                           LIST at 48, size 4\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 4 bytes, 4 frames, 0.001 s\n"
       "Canonical 44-byte layout        yes\n"},
      {"riff-size-wrong.wav",
       Hex("52 49 46 46 FF FF FF FF 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
           "01 00 08 00 64 61 74 61 04 00 00 00 01 02 03 04"),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 4\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 4 bytes, 4 frames, 0.001 s\n"
       "Canonical 44-byte layout        yes; the RIFF size does not match the file\n"},
      {"data-size-wrong.wav",
       Hex("52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
           "01 00 08 00 64 61 74 61 E8 03 00 00 01 02 03 04"),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 1000, past the end of the file\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 1000 bytes stored, 4 present, 4 frames, 0.001 s\n"
       "Canonical 44-byte layout        yes; the data size does not match the file\n"},
      // A data size of 0 that a writer left, before sound that the walk
      // takes for a chunk's header.
      {"data-size-zero.wav",
       Cat(Hex("52 49 46 46 34 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
               "01 00 08 00 64 61 74 61 00 00 00 00"),
           Bytes(16, 0x11)),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 0\n"
       "Chunk                           \\x11\\x11\\x11\\x11 at 44, size 286331153, past the end of the file\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 0 bytes, 0 frames, 0.000 s\n"
       "Canonical 44-byte layout        yes; the data size does not match the file\n"},
      // Odd data whose pad byte the writer left out, though the RIFF size
      // counts it: nothing is missing.
      {"unpadded.wav",
       Hex("52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 "
           "01 00 08 00 64 61 74 61 03 00 00 00 01 02 03"),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 3\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 3 bytes, 3 frames, 0.000 s\n"
       "Canonical 44-byte layout        yes\n"},
      // RF64 cut off after 4 of its 1,000 bytes, whose sizes are in ds64.
      {"cut-rf64.wav",
       Hex("52 46 36 34 FF FF FF FF 57 41 56 45 64 73 36 34 1C 00 00 00 30 04 00 00 00 00 00 00 "
           "E8 03 00 00 00 00 00 00 E8 03 00 00 00 00 00 00 00 00 00 00 "
           "66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 01 00 08 00 "
           "64 61 74 61 FF FF FF FF 01 02 03 04"),
       "Chunk                           ds64 at 12, size 28\n"
       "Chunk                           fmt  at 48, size 16\n"
       "Chunk                           data at 72, size 1000, past the end of the file\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 72, 1000 bytes stored, 4 present, 4 frames, 0.001 s\n"
       "Canonical 44-byte layout        no; the ds64 RIFF size and the ds64 data size do not match the file\n"},
      // As a game's sound: the RIFF ends with the data, and zeros follow.
      {"trailing.wav", Cat(Hex(kFourFramesAndZeros), Bytes(16, 0)),
       "Chunk                           fmt  at 12, size 16\n"
       "Chunk                           data at 36, size 4\n"
       "Sound format                    PCM, 1 channel, 8000 Hz, 8 bits\n"
       "Sound data                      at 36, 4 bytes, 4 frames, 0.001 s\n"
       "Trailing bytes                  16, after the form's end at 48\n"
       "Canonical 44-byte layout        yes\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.content);
    Outcome run(cli::CommandLineAction::Display, false, {PathOf(c.name)});
    const std::string out = run.out.str();
    const std::string sizes = "\nData size of a correct header   ";
    // Finds the end of the row whose number differs from case to case. If the row is missing, the
    // unsigned sum wraps to a small position, and the assertion that follows ends the test before
    // `after` is used.
    const std::size_t after = out.find('\n', out.find(sizes) + sizes.size());
    ASSERT_NE(out.find(sizes), std::string::npos) << out;
    EXPECT_EQ(out.substr(after + 1), c.lines) << c.name;
    EXPECT_EQ(run.status, cli::kExitSuccess);
  }
}

TEST_F(CommandLine, HeaderBytesThatStandForC1ControlsAreEscaped) {
  // The code page's five unassigned bytes are the C1 controls of their number.
  WriteFile(dir / "c1", Hex("52 49 46 46 00 00 00 00 81 8D 8F 90 9D 41 42 43"));
  Outcome lines(cli::CommandLineAction::Display, false, {PathOf("c1")});
  // The label and the line feeds on both sides are part of the search, so the value has to fill
  // its row and nothing may follow the escapes.
  EXPECT_NE(lines.out.str().find("\nFormat                          \\u0081\\u008d\\u008f\\u0090\n"), std::string::npos)
      << lines.out.str();
  EXPECT_NE(lines.out.str().find("\nfmt                             \\u009dABC\n"), std::string::npos)
      << lines.out.str();
  Outcome json(cli::CommandLineAction::Display, true, {PathOf("c1")});
  EXPECT_NE(json.out.str().find(R"("Format": "\u0081\u008d\u008f\u0090", "Subchunk1ID": "\u009dABC")"),
            std::string::npos)
      << json.out.str();
}

TEST_F(CommandLine, AFailureIsReportedAndTheOtherFilesStillRun) {
  WriteFile(dir / "a", Bytes(3, 0x41));
  WriteFile(dir / "b", Bytes(5, 0x42));
  const std::string missing = PathOf("missing");
  const std::string noEntry = std::generic_category().message(ENOENT);
  {
    // The failing file stands between two good ones. Its object keeps its place on standard
    // output, and its message goes to standard error as well.
    Outcome run(cli::CommandLineAction::Display, true, {PathOf("a"), missing, PathOf("b")});
    std::istringstream lines(run.out.str());
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    // Searching backwards from position 0 tries that position only, so this asks whether the line
    // starts with the text. The fourth character of the id is the byte that the three-byte file
    // lacks.
    EXPECT_EQ(first.rfind("{\"file\": \"" + PathOf("a") + "\", \"ok\": true, \"ChunkID\": \"AAA\\u0000\"", 0), 0u)
        << first;
    EXPECT_EQ(second, "{\"file\": \"" + missing + "\", \"ok\": false, \"error\": \"cannot open '" + missing +
                          "': " + noEntry + "\"}");
    EXPECT_NE(third.find("\"FileLength\": 5,"), std::string::npos) << third;
    EXPECT_EQ(run.err.str(), "wavheader: cannot open '" + missing + "': " + noEntry + "\n");
    EXPECT_EQ(run.status, cli::kExitFailure);
  }
  {
    Outcome run(cli::CommandLineAction::Create, false, {missing, PathOf("a")});
    // The missing file gets no announcement: only the file that could be opened is announced and
    // followed by "done!". The two spaces after "&" are part of the text.
    EXPECT_EQ(run.out.str(), "Will create header &  make a .WAV for a\ndone!\n");
    EXPECT_EQ(run.err.str(), "wavheader: cannot open '" + missing + "': " + noEntry + "\n");
    EXPECT_EQ(run.status, cli::kExitFailure);
    // 44 bytes of header and the 3 of the input. No pad byte is added, although 3 is odd.
    EXPECT_EQ(fs::file_size(dir / "WAV-HEADER-PLUS-a.WAV"), 47u);
  }
}

// A descriptor limit that leaves `left` numbers free for the command's
// opens, none by default, for the time it lives.
class FewFreeDescriptors {
 public:
  // Descriptors that are already open go on working under the lowered limit; only opening new ones
  // fails. The saved limit has to be read before anything is changed, because the destructor puts
  // it back.
  explicit FewFreeDescriptors(int left = 0) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // POSIX hands out the lowest free number, so duplicating a descriptor and closing the copy
    // tells which number the next open would get.
    const int lowestFree = ::dup(STDERR_FILENO);
    ::close(lowestFree);
    rlimit limit = saved_;
    // The limit is one above the highest number allowed. If 0 to 4 are taken, the lowest free
    // number is 5: a limit of 5 leaves none, and a limit of 6 leaves just number 5. Only the soft
    // limit is lowered, so a process without privileges can raise it again.
    limit.rlim_cur = static_cast<rlim_t>(lowestFree) + static_cast<rlim_t>(left);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~FewFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // A copy would put the limit back when it ends, while the original still counts on the lowered
  // one.
  FewFreeDescriptors(const FewFreeDescriptors&) = delete;
  FewFreeDescriptors& operator=(const FewFreeDescriptors&) = delete;

 private:
  rlimit saved_{};
};

// Both commands have to give the same reason for each path, on standard error and in the JSON. The
// last path holds a byte that is not UTF-8 and a line feed, so the expected name passes through
// the same escaping helpers as the output.
TEST_F(CommandLine, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  fs::create_directory(dir / "folder");
  WriteFile(dir / "fine", Bytes(4, 0x41));
  // 4,097 characters are more than Linux takes for a single name or for a whole path, so the open
  // fails on the length and not because nothing is there.
  const std::string tooLong = PathOf(std::string(4097, 'n'));
  // The program's own words, not a system error: opening /dev/null succeeds, and it is refused for
  // what it is.
  const std::string notRegular = "Not a regular file";
  // Each path as given, and the reason after it. ("-" is standard input to
  // both commands: the program's streams and stdin tests.)
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {PathOf("missing"), std::generic_category().message(ENOENT)},
      {PathOf("folder"), std::generic_category().message(EISDIR)},
      {"/dev/null", notRegular},
      {tooLong, std::generic_category().message(ENAMETOOLONG)},
      {PathOf("caf\xe9\n"), std::generic_category().message(ENOENT)},
  };
  for (const auto action : {cli::CommandLineAction::Display, cli::CommandLineAction::Create}) {
    for (const auto& c : cases) {
      Outcome run(action, false, {c.path});
      EXPECT_EQ(run.err.str(), "wavheader: cannot open '" + wav::EscapedText(c.path) + "': " + c.reason + "\n")
          << c.path;
      EXPECT_EQ(run.status, cli::kExitFailure) << c.path;
      Outcome json(action, true, {c.path});
      EXPECT_EQ(json.out.str(), "{\"file\": " + wav::JsonName(c.path) + ", \"ok\": false, \"error\": " +
                                    wav::JsonString("cannot open '" + c.path + "': " + c.reason) + "}\n")
          << c.path;
    }
    std::string err;
    {
      // The file exists and can be read, so running out of descriptors is the one reason left for
      // a failure. The limit ends with this block, and the message is carried out in `err` to be
      // compared after that.
      const FewFreeDescriptors limit;
      Outcome run(action, false, {PathOf("fine")});
      err = run.err.str();
    }
    EXPECT_EQ(err,
              "wavheader: cannot open '" + PathOf("fine") + "': " + std::generic_category().message(EMFILE) + "\n");
  }
}

// One file succeeds and one is refused, each with one object in the order given. The announcement
// and "done!" must be absent from standard output, so that a program can parse every line of it.
TEST_F(CommandLine, CreateJsonPrintsOnlyTheObjects) {
  const std::string odd = "n\xe9w\nline";  // not UTF-8, and two lines
  WriteFile(dir / odd, Bytes(7, 0x01));
  // Both names now lead to the same file, so writing to the output name would overwrite the input
  // while it is being read. A comparison of the two paths as text would not notice this.
  fs::create_hard_link(dir / odd, dir / ("WAV-HEADER-PLUS-" + odd + ".WAV"));  // the input under the output name
  WriteFile(dir / "fine", Bytes(7, 0x02));

  Outcome run(cli::CommandLineAction::Create, true, {PathOf("fine"), PathOf(odd)});
  const std::string shownDir = dir.String() + "/";
  // The name as its bytes, which are not UTF-8: "n", E9, "w", a line feed,
  // "line"; in the message, which is for people, E9 is U+FFFD.
  std::string oddBytes = "[";
  // The array holds the whole path, the directory included, not only the name that is not UTF-8.
  // The cast keeps a byte above 127 from being printed as a negative number where `char` is
  // signed.
  for (const char byte : shownDir) oddBytes += std::to_string(static_cast<unsigned char>(byte)) + ", ";
  oddBytes += "110, 233, 119, 10, 108, 105, 110, 101]";
  // EF BF BD is U+FFFD in UTF-8, and the backslash with "n" is JSON's escape for the line feed.
  // Standard error shows the same byte as \xe9 instead, so the two messages are spelled out
  // separately.
  const std::string oddText = "n\xef\xbf\xbdw\\nline";
  EXPECT_EQ(run.out.str(), "{\"file\": \"" + shownDir + "fine\", \"output\": \"" + shownDir +
                               "WAV-HEADER-PLUS-fine.WAV\", \"ok\": true, \"form\": \"RIFF\"}\n"
                               "{\"file\": " +
                               oddBytes + ", \"ok\": false, \"error\": \"cannot write '" + shownDir +
                               "WAV-HEADER-PLUS-" + oddText +
                               ".WAV': it is the input itself; the incomplete output was removed\"}\n");
  // The failure also reaches standard error, as one line.
  EXPECT_EQ(run.err.str(),
            "wavheader: cannot write '" + shownDir +
                "WAV-HEADER-PLUS-n\\xe9w\\nline.WAV': it is the input itself; the incomplete output was removed\n");
  EXPECT_EQ(run.status, cli::kExitFailure);
  // The seven bytes are still there, so the refusal came before the input was truncated or removed
  // through its second name.
  EXPECT_EQ(testing_support::ReadFile(dir / odd), Bytes(7, 0x01));
}

TEST_F(CommandLine, ProgressShowsOnlyOnATerminalAndOnlyForALongCreate) {
  WriteFile(dir / "big.raw", Bytes(10 << 20, 0x33));
  using std::chrono::hours;
  using std::chrono::milliseconds;
  const struct {
    bool terminal;
    // How long a create has to run before its progress is shown. Zero shows it from the start, and
    // an hour is far more than a copy of 10 MiB takes, so no case depends on the speed of the
    // machine.
    milliseconds after;
    bool shown;
  } cases[] = {
      {true, milliseconds(0), true},
      {false, milliseconds(0), false},  // a pipe or a file gets no progress line
      {true, hours(1), false},          // nor a create quicker than that
  };
  for (const auto& c : cases) {
    StringOutput out;
    StringOutput err;
    // The status is read within the same full expression as the run, which keeps the temporary
    // string from `PathOf` alive for as long as the run uses its pointer.
    const int status =
        cli::RunCommandLine({.action = cli::CommandLineAction::Create, .paths = {PathOf("big.raw").c_str()}},
                            {out, err, c.terminal, c.after})
            .status;
    EXPECT_EQ(status, cli::kExitSuccess);
    EXPECT_EQ(out.str(), "Will create header &  make a .WAV for big.raw\ndone!\n");
    const std::string shown = err.str();
    if (!c.shown) {
      EXPECT_EQ(shown, "") << c.terminal;
      continue;
    }
    // One line, rewritten in place, that ends at 100% and is erased before
    // "done!" is printed.
    EXPECT_TRUE(shown.starts_with("\rbig.raw: ")) << shown;
    // 10 << 20 bytes are exactly 10 MiB, and the last report has to reach them. How many reports
    // come before it depends on the copy, so they are not counted.
    EXPECT_NE(shown.find("\rbig.raw: 10 of 10 MiB (100%)"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  }
}

// As gzip and xz: binary sound is never written onto a terminal, and the
// line says how to write it all the same. A pipe or a file takes it.
TEST_F(CommandLine, StandardOutputOnATerminalIsRefusedUnwritten) {
  WriteFile(dir / "in.raw", Bytes(1000, 0x33));
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    // A pipe stands behind the output in both rounds, and only the flag says whether it is a
    // terminal. The test therefore needs no real terminal and can count what was written.
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    StringOutput out;
    StringOutput err;
    cli::CommandLineStreams streams{out, err};
    streams.outIsTerminal = terminal;
    // The sound goes to this descriptor and not to `out`, which has to stay empty. The 1,044 bytes
    // fit into the pipe's buffer, so the run can finish before anybody reads.
    streams.outDescriptor = ends[1];
    const std::string input = PathOf("in.raw");
    const int status =
        cli::RunCommandLine(
            {.action = cli::CommandLineAction::Create, .output = std::string("-"), .paths = {input.c_str()}}, streams)
            .status;
    ::close(ends[1]);
    std::array<char, 2048> written{};
    // The write end has to be closed by now: a read from an empty pipe returns 0 only when no
    // writer is left, and would otherwise wait forever. The buffer is larger than the 1,044 bytes
    // expected, so surplus bytes would show in the count.
    const ssize_t got = ::read(ends[0], written.data(), written.size());
    ::close(ends[0]);
    EXPECT_EQ(out.str(), "");
    if (terminal) {
      EXPECT_EQ(status, cli::kExitFailure);
      EXPECT_EQ(err.str(),
                "wavheader: cannot write '-': standard output is a terminal, which the sound would garble; nothing "
                "was written; to write it there all the same, pipe it: -o - | cat\n");
      EXPECT_EQ(got, 0);
    } else {
      EXPECT_EQ(status, cli::kExitSuccess);
      // The announcement and "done!" move to standard error when the sound itself takes standard
      // output; mixed into the sound they would spoil it.
      EXPECT_EQ(err.str(), "Will create header &  make a .WAV for in.raw\ndone!\n");
      EXPECT_EQ(got, 1044);
    }
  }
  // With "-" as the output, no file may appear beside the input, whether the run was refused or
  // not.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.raw"});
}

TEST_F(CommandLine, AnInterruptStopsTheCreateRemovesItsOutputAndEndsTheRun) {
  WriteFile(dir / "big.raw", Bytes(10 << 20, 0x33));
  WriteFile(dir / "next.raw", Bytes(10, 0x44));
  StringOutput out;
  StringOutput err;
  int status = -1;
  int caught = 0;
  {
    app::Interrupts interrupts;
    // Has to be certain before the signal is raised: a SIGINT that nothing catches ends the whole
    // test program.
    ASSERT_TRUE(interrupts.Holding());
    // Ctrl-C before the copy: it waits for the copy's first report.
    ASSERT_EQ(::raise(SIGINT), 0);
    cli::CommandLineStreams streams{out, err};
    // The run learns of the signal through this descriptor, so `interrupts` has to outlive the
    // run.
    streams.stopDescriptor = interrupts.Descriptor();
    const cli::CommandLineEnding ending = cli::RunCommandLine(
        {.action = cli::CommandLineAction::Create, .paths = {PathOf("big.raw").c_str(), PathOf("next.raw").c_str()}},
        streams);
    status = ending.status;
    EXPECT_TRUE(ending.interrupted);
    // Taken while `interrupts` still exists, and compared after the block has ended it.
    caught = interrupts.Caught();
  }
  EXPECT_EQ(caught, SIGINT);
  EXPECT_EQ(status, cli::kExitFailure);
  // The first file was announced but has no "done!", and the second was not even announced.
  EXPECT_EQ(out.str(), "Will create header &  make a .WAV for big.raw\n");
  EXPECT_EQ(err.str(), "wavheader: cannot create '" + PathOf("WAV-HEADER-PLUS-big.raw.WAV") +
                           "': cancelled; the incomplete output was removed\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.raw", "next.raw"})) << "no output, and next.raw not run";
}

TEST_F(CommandLine, QuietLeavesOnlyFailuresAndJson) {
  WriteFile(dir / "big.raw", Bytes(5 << 20, 0x33));
  const std::string missing = PathOf("missing");
  const std::string noEntry = std::generic_category().message(ENOENT);
  // The paths go into the JSON unescaped, which holds as long as the temporary directory's name
  // contains nothing that JSON escapes.
  const std::string created = R"({"file": ")" + PathOf("big.raw") + R"(", "output": ")" +
                              PathOf("WAV-HEADER-PLUS-big.raw.WAV") + "\", \"ok\": true, \"form\": \"RIFF\"}\n";
  const std::string failed =
      R"({"file": ")" + missing + R"(", "ok": false, "error": "cannot open ')" + missing + "': " + noEntry + "\"}\n";
  const std::string both = created + failed;
  const std::string told = "wavheader: cannot open '" + missing + "': " + noEntry + "\n";
  // The second round creates the same output again, over the file that the first one left, and
  // success is expected both times.
  for (const bool json : {false, true}) {
    StringOutput out;
    StringOutput err;
    // On a terminal, and long enough for a progress line without --quiet.
    cli::CommandLineStreams streams{out, err, true, std::chrono::milliseconds(0)};
    const int status = cli::RunCommandLine({.action = cli::CommandLineAction::Create,
                                            .json = json,
                                            .quiet = true,
                                            .paths = {PathOf("big.raw").c_str(), missing.c_str()}},
                                           streams)
                           .status;
    EXPECT_EQ(status, cli::kExitFailure);
    // Quiet mode does not silence a failure: it is told on standard error in both rounds, and with
    // JSON also as an object on standard output.
    EXPECT_EQ(err.str(), told) << json;
    EXPECT_EQ(out.str(), json ? both : "");
    // 5,242,880 bytes of sound and the 44 of the header. In the second round this also shows that
    // the old output was replaced and not added to.
    EXPECT_EQ(fs::file_size(dir / "WAV-HEADER-PLUS-big.raw.WAV"), (5u << 20) + 44);
  }
}

// Three files of 48 bytes, whose right sizes are 40 and 4: one whose header
// lies about both, one that is right already and one with no data chunk,
// which is refused; then a dry run, which tells and writes nothing.
TEST_F(CommandLine, RepairTellsWhatItWroteAndRefusesWhatItCannot) {
  // Builds 44 bytes of header and 4 of sound from the three fields that vary. For 48 bytes the
  // right RIFF size is 48 - 8 = 40, or 28 in hex, and the right data size is 48 - 44 = 4.
  const auto file = [](const std::string& chunkSize, const std::string& dataId, const std::string& dataSize) {
    return Hex("52 49 46 46 " + chunkSize + " 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 " +
               "40 1F 00 00 01 00 08 00 " + dataId + " " + dataSize + " 01 02 03 04");
  };
  const Bytes lying = file("00 00 00 00", "64 61 74 61", "FF FF FF FF");
  const Bytes right = file("28 00 00 00", "64 61 74 61", "04 00 00 00");
  // The chunk is well formed and its size is right, but its id is LIST. The wrong RIFF size must
  // stay as well: a refused file is not repaired in part.
  const Bytes listed = file("00 00 00 00", "4C 49 53 54", "04 00 00 00");
  // Kept without JSON escapes, since standard error shows the quotation marks as they are; the
  // JSON case passes it through `JsonString`.
  const std::string refusal = "cannot repair '" + PathOf("listed.wav") + R"(': no "data" chunk)";
  const struct {
    bool json;
    // The data size is listed before the RIFF size. Its field is at 40, four bytes into the chunk
    // that starts at 36. The refusal appears on standard output only as JSON; the plain run tells
    // it on standard error alone.
    std::string out;
  } cases[] = {
      {false, "Repaired '" + PathOf("lying.wav") + "': data size 4294967295 -> 4 at 40, RIFF size 0 -> 40 at 4\n'" +
                  PathOf("right.wav") + "' is right already: data size 4 at 36, RIFF size 40\n"},
      {true,
       R"({"file": ")" + PathOf("lying.wav") + R"(", "ok": true, "repaired": true, "dryRun": false, )" +
           R"("rebuilt": [], "writes": [{"field": "dataSize", "offset": 40, "old": 4294967295, "new": 4}, )" +
           R"({"field": "riffSize", "offset": 4, "old": 0, "new": 40}], )" +
           R"("data": {"offset": 36, "size": 4}, "riffSize": 40})" + "\n" + R"({"file": ")" + PathOf("right.wav") +
           R"(", "ok": true, "repaired": false, "dryRun": false, "rebuilt": [], "writes": [], )" +
           R"("data": {"offset": 36, "size": 4}, "riffSize": 40})" + "\n" + R"({"file": ")" + PathOf("listed.wav") +
           R"(", "ok": false, "repaired": false, "error": )" + wav::JsonString(refusal) + "}\n"},
  };
  for (const auto& c : cases) {
    // Written again in each round, because the round before has repaired the first file and would
    // leave nothing to do.
    WriteFile(dir / "lying.wav", lying);
    WriteFile(dir / "right.wav", right);
    WriteFile(dir / "listed.wav", listed);
    // Times far in the past, so that any write would show.
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // The times are set after the files are written, which would otherwise renew them. The file to
    // be repaired is left out, as it is meant to be written.
    for (const char* name : {"right.wav", "listed.wav"})
      ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(name).c_str(), old, 0), 0);

    Outcome run(cli::CommandLineAction::Repair, c.json,
                {PathOf("lying.wav"), PathOf("right.wav"), PathOf("listed.wav")});
    EXPECT_EQ(run.out.str(), c.out);
    EXPECT_EQ(run.err.str(), "wavheader: " + refusal + "\n");
    EXPECT_EQ(run.status, cli::kExitFailure);
    // Byte for byte the file that was right from the start: the repair changed the two sizes and
    // left the format and the sound alone.
    EXPECT_EQ(testing_support::ReadFile(dir / "lying.wav"), right);
    EXPECT_EQ(testing_support::ReadFile(dir / "right.wav"), right);
    EXPECT_EQ(testing_support::ReadFile(dir / "listed.wav"), listed);
    for (const char* name : {"right.wav", "listed.wav"}) {
      struct stat info {};
      ASSERT_EQ(::stat(PathOf(name).c_str(), &info), 0);
      // Comparing contents cannot tell an untouched file from one rewritten with the same bytes,
      // but the modification time can.
      EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000) << name << " was written";
    }

    // Once repaired, every file is right: nothing on standard error, status 0.
    Outcome again(cli::CommandLineAction::Repair, c.json, {PathOf("lying.wav")});
    EXPECT_EQ(again.err.str(), "");
    EXPECT_EQ(again.status, cli::kExitSuccess);
  }

  WriteFile(dir / "lying.wav", lying);
  StringOutput out;
  StringOutput err;
  // The dry run gives the same offsets and values as the real one, with "Would repair" in front,
  // and ends in success although the file is still wrong. The comparison at the end shows that no
  // byte of it changed.
  const int status = cli::RunCommandLine({.action = cli::CommandLineAction::Repair,
                                          .repair = {.dryRun = true},
                                          .paths = {PathOf("lying.wav").c_str()}},
                                         {out, err})
                         .status;
  EXPECT_EQ(status, cli::kExitSuccess);
  EXPECT_EQ(out.str(),
            "Would repair '" + PathOf("lying.wav") + "': data size 4294967295 -> 4 at 40, RIFF size 0 -> 40 at 4\n");
  EXPECT_EQ(testing_support::ReadFile(dir / "lying.wav"), lying);
}

// A FIFO's writer, as a recorder that waits in open() for a reader: once the
// FIFO is opened for reading it writes its bytes and closes it.
class FifoWriter {
 public:
  /// Returns once the writer waits in open().
  FifoWriter(fs::path fifo, Bytes bytes) : fifo_(std::move(fifo)), bytes_(std::move(bytes)) {
    // Started in the body and not in the initializer list, because the thread uses the path, the
    // bytes and the atomics through `this`, and `thread_` is the last member to be set up.
    thread_ = std::thread([this] {
      // A reader that goes away fails the write instead of ending the tests.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      // Stored before the open, which may block: the constructor needs this number to find the
      // thread under /proc while it waits.
      thread_id_ = static_cast<pid_t>(::syscall(SYS_gettid));
      // Opening a FIFO for writing alone blocks until some process opens it for reading, and this
      // wait is the state that the constructor looks for.
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
      // Set whether the open succeeded or failed. Either way the thread no longer waits for a
      // reader, and `Finish` has nobody to let go.
      opened_ = true;
      // True only if one write took every byte. A failed open leaves it false, and so does a
      // reader that closed its end too early.
      written_ = fd >= 0 && ::write(fd, bytes_.data(), bytes_.size()) == static_cast<ssize_t>(bytes_.size());
      if (fd >= 0) ::close(fd);
    });
    // Until then a reader would find no writer and read the FIFO as empty.
    // The system tells which call a waiting thread is in.
    for (;;) {
      const pid_t id = thread_id_;
      std::ifstream call("/proc/self/task/" + std::to_string(id) + "/syscall");
      // The file starts with the number of the system call the thread is blocked in, or with the
      // word "running", on which the extraction fails and the loop tries again. An id of 0 means
      // that the thread has not stored its own yet. The C library's `open` enters the system as
      // `openat`, hence the number compared.
      long number = -1;
      if (id != 0 && call >> number && number == SYS_openat) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Joins the thread on every way out of a test, a failed assertion included; destroying a
  // `std::thread` that can still be joined ends the program.
  ~FifoWriter() { Finish(); }
  // The thread holds the address of this object, so the object can be neither copied nor moved.
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  /// Whether a reader came and the writer wrote every byte; a writer that
  /// still waits for one is let go.
  bool Finish() {
    // Makes a second call do nothing but repeat the result, which is needed because the destructor
    // calls this again after a test has done so.
    if (!thread_.joinable()) return written_;
    int released = -1;
    // A reader's open is what releases a writer that waits in its own. Without O_NONBLOCK this
    // open could itself wait for a writer that has just finished.
    if (!opened_) released = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    // Closed only after the join, so that the released writer still has a reader while it writes.
    if (released >= 0) ::close(released);
    return written_;
  }

 private:
  fs::path fifo_;
  Bytes bytes_;
  // The thread writes these three values while the constructor or `Finish` may be reading them, so
  // they have to be atomic.
  std::atomic<pid_t> thread_id_{0};
  std::atomic<bool> opened_{false};
  std::atomic<bool> written_{false};
  std::thread thread_;
};

// What a run of the command line wrote and how it ended.
struct Ran {
  std::string out;
  std::string err;
  cli::CommandLineEnding ending;
};

// Keeps the texts and the ending together after the outputs are gone, so that two runs can be
// compared. The default of -1 is no descriptor, so such a run cannot be asked to stop.
Ran RunWith(const cli::CommandLineRun& run, int stopDescriptor = -1) {
  StringOutput out;
  StringOutput err;
  cli::CommandLineStreams streams{out, err};
  streams.stopDescriptor = stopDescriptor;
  const cli::CommandLineEnding ending = cli::RunCommandLine(run, streams);
  return {out.str(), err.str(), ending};
}

// A regular file in place of standard input while it lives.
class StandardInputFrom {
 public:
  // The real standard input is duplicated before the body runs, so `dup2` can replace descriptor 0
  // without losing it. The file stays open as descriptor 0 after its first number is closed.
  explicit StandardInputFrom(const fs::path& file) : saved_(::dup(STDIN_FILENO)) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
};

// The files of the layouts that the walk tells apart, in turn: more than the
// read-ahead holds at once, so that its slots are taken over and over.
std::vector<std::string> ManyFiles(const TempDir& dir, int count) {
  Bytes pictured = Hex(kPicturedHeader);
  pictured.resize(4044, 0x11);
  // A LIST after 5,000 bytes of sound: past the start that one read takes.
  Bytes listAfter = Hex(kFourFramesAndZeros);
  // 5,000 is 0x1388, stored as 88 13 with the low byte first; the two upper bytes of the size are
  // zero already.
  listAfter[40] = 0x88;  // 5,000 bytes of data
  listAfter[41] = 0x13;
  // The 44 bytes of header and the first four of sound stay, and the file grows to 5,044 bytes.
  // The LIST chunk therefore begins at 5,044.
  listAfter.resize(44 + 5000, 0x22);
  const Bytes list = Hex("4C 49 53 54 04 00 00 00 49 4E 46 4F");
  listAfter.insert(listAfter.end(), list.begin(), list.end());
  const Bytes layouts[] = {pictured,       Hex(kListAndOddChunk),
                           Hex(kCutOff),   Cat(Hex(kFourFramesAndZeros), Bytes(16, 0)),
                           Bytes(3, 0x41), listAfter};
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path path = dir / ("f" + std::to_string(i) + ".wav");
    // The six layouts take turns, so f0 and f6 are alike and f1, which one test links to, is the
    // file with the odd chunk. Neighbours differ, so a result shown under the wrong name changes
    // the output.
    WriteFile(path, layouts[static_cast<std::size_t>(i) % std::size(layouts)]);
    paths.push_back(path.string());
  }
  return paths;
}

// The run without extra threads is the yardstick: a run with four has to produce the same text on
// both outputs, in the order of the paths. The special paths check that reading ahead leaves the
// FIFO's bytes, standard input and the error messages as they are.
TEST_F(CommandLine, AReadAheadDisplayShowsWhatADisplayInOrderShows) {
  std::vector<std::string> paths = ManyFiles(dir, 300);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "f1.wav", dir / "link");
  WriteFile(dir / "stdin.wav", Hex(kFourFramesAndZeros));
  // Has to live through all the displays below, since "-" is among the paths of each of them.
  const StandardInputFrom input(dir / "stdin.wav");
  // Among the files, what the threads must leave to the display in order.
  paths.insert(paths.begin() + 7, PathOf("missing"));
  // The insertions go from front to back, so a later one does not shift an earlier one: the folder
  // ends up at index 50 exactly and the link at 250.
  paths.insert(paths.begin() + 50, PathOf("folder"));
  paths.insert(paths.begin() + 100, PathOf("fifo"));
  paths.insert(paths.begin() + 150, "-");
  paths.insert(paths.begin() + 200, "/dev/null");
  paths.insert(paths.begin() + 250, PathOf("link"));
  const std::string told = "wavheader: cannot open '" + PathOf("missing") +
                           "': " + std::generic_category().message(ENOENT) + "\nwavheader: cannot open '" +
                           PathOf("folder") + "': " + std::generic_category().message(EISDIR) +
                           "\nwavheader: cannot open '/dev/null': Not a regular file\n";
  for (const bool json : {false, true}) {
    const auto display = [&](unsigned threads) {
      // Each run needs a writer of its own, because a FIFO is empty once it has been read. The
      // constructor returns when the writer is waiting, so the display cannot come too early and
      // find no bytes.
      FifoWriter writer(dir / "fifo", Hex(kFourFramesAndZeros));
      Ran ran = RunWith({.action = cli::CommandLineAction::Display,
                         .json = json,
                         .readAheadThreads = threads,
                         .paths = Views(paths)});
      // Also catches a thread that opens the FIFO ahead of time and closes it again: the writer
      // would then have spent its bytes on the wrong reader.
      EXPECT_TRUE(writer.Finish()) << "the FIFO was not read to its end with " << threads << " threads";
      return ran;
    };
    const Ran inOrder = display(0);
    const Ran ahead = display(4);
    EXPECT_EQ(ahead.out, inOrder.out) << json;
    EXPECT_EQ(ahead.err, inOrder.err) << json;
    // Comparing the two runs alone would pass if both were wrong in the same way, so the messages
    // are also checked against a fixed text, in the order of the paths.
    EXPECT_EQ(ahead.err, told);
    EXPECT_EQ(ahead.ending.status, cli::kExitFailure);
    const std::string fifo = json ? R"({"file": ")" + PathOf("fifo") + R"(", "ok": true, "stream": true)"
                                  : "File                            " + PathOf("fifo") + "\n";
    EXPECT_NE(ahead.out.find(fifo), std::string::npos) << "the FIFO was not shown";
  }

  // With one descriptor free, the threads must not take it from the display.
  std::vector<std::string> few = ManyFiles(dir, 100);
  few.insert(few.begin() + 30, "/dev/null");
  Ran inOrder;
  Ran ahead;
  {
    // With a single free number, a thread that held it would make the display fail with too many
    // open files. Both results are kept outside the block and compared once the limit is lifted.
    const FewFreeDescriptors one(1);
    inOrder = RunWith({.action = cli::CommandLineAction::Display, .readAheadThreads = 0, .paths = Views(few)});
    ahead = RunWith({.action = cli::CommandLineAction::Display, .readAheadThreads = 4, .paths = Views(few)});
  }
  EXPECT_EQ(ahead.out, inOrder.out);
  EXPECT_EQ(ahead.err, "wavheader: cannot open '/dev/null': Not a regular file\n");
  EXPECT_EQ(inOrder.err, ahead.err);
}

TEST_F(CommandLine, AnInterruptedDisplayEndsWithItsThreadsJoinedAndItsFilesClosed) {
  const std::vector<std::string> paths = ManyFiles(dir, 2000);
  // Listing /proc/self/fd opens a descriptor that is counted too. It is there in the count before
  // and in the one after, so it cancels out.
  const auto countOf = [](const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  const std::ptrdiff_t threadsBefore = countOf("/proc/self/task");
  // Counted before the pipe is made. Both ends of the pipe are closed again before the second
  // count, so a difference can only come from the run.
  const std::ptrdiff_t descriptorsBefore = countOf("/proc/self/fd");
  // The stop asked for before the first file: the run ends after it.
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  // One unread byte makes the read end readable from the start, so the stop is already pending
  // when the run begins, whatever the speed of its threads.
  ASSERT_EQ(::write(stop[1], "!", 1), 1);
  const Ran ran =
      RunWith({.action = cli::CommandLineAction::Display, .readAheadThreads = 4, .paths = Views(paths)}, stop[0]);
  ::close(stop[0]);
  ::close(stop[1]);
  EXPECT_TRUE(ran.ending.interrupted);
  EXPECT_EQ(ran.ending.status, cli::kExitFailure);
  EXPECT_TRUE(ran.out.starts_with("File                            " + paths[0] + "\n")) << ran.out;
  // The first file's row opens the output and has no line feed before it, so any match here
  // belongs to a second file.
  EXPECT_EQ(ran.out.find("\nFile "), std::string::npos) << "a second file was shown";
  // A joined thread leaves the system's list a moment after it has ended.
  for (int wait = 0; wait < 200 && countOf("/proc/self/task") != threadsBefore; ++wait) {
    // At most 200 waits of 10 ms, two seconds in all; the loop ends as soon as the count is back
    // to what it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(countOf("/proc/self/task"), threadsBefore);
  // The threads may have opened files that were not shown any more, and those have to be closed
  // too.
  EXPECT_EQ(countOf("/proc/self/fd"), descriptorsBefore);
}

// As dd's status=progress and pv: the MiB, the share, the rate since the
// copy began and the time left at it, rounded up to whole seconds.
TEST(ProgressText, GivesMiBTheShareTheRateAndTheTimeLeft) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // Held in 64 bits because the products below need it: 4096 MiB are 4,294,967,296 bytes, more
  // than a 32-bit number can hold.
  constexpr std::int64_t kMiB = 1 << 20;
  const struct {
    // Whole MiB are shown, rounded down: one and a half appear as 1. The share is rounded down as
    // well, so 1408 of 4096, which is 34.4%, gives 34%.
    std::int64_t copied;
    std::int64_t total;
    // 1408 MiB in 2.75 s are 512 MiB/s, and the 2688 left take 5.25 s, shown as 0:06. The time
    // comes from the unrounded rate: 1.5 MiB in 60 s is 0.025 MiB/s, shown as 0.0, yet the
    // remaining 98.5 MiB give 3,940 s, or 1:05:40.
    std::chrono::nanoseconds elapsed;
    const char* text;
  } cases[] = {
      {512 * kMiB, 2048 * kMiB, seconds(4), "big\\n.raw: 512 of 2048 MiB (25%), 128.0 MiB/s, 0:12 left"},
      {1408 * kMiB, 4096 * kMiB, milliseconds(2750), "big\\n.raw: 1408 of 4096 MiB (34%), 512.0 MiB/s, 0:06 left"},
      // A slow copy: hours, and a rate below 1 MiB/s.
      {kMiB, 4096 * kMiB, seconds(2), "big\\n.raw: 1 of 4096 MiB (0%), 0.5 MiB/s, 2:16:30 left"},
      {kMiB / 2 * 3, 100 * kMiB, seconds(60), "big\\n.raw: 1 of 100 MiB (1%), 0.0 MiB/s, 1:05:40 left"},
      {4096 * kMiB, 4096 * kMiB, seconds(8), "big\\n.raw: 4096 of 4096 MiB (100%), 512.0 MiB/s, 0:00 left"},
      // A stream has no total, and so no time left.
      {300 * kMiB, commands::kUnknownLength, seconds(2), "big\\n.raw: 300 MiB, 150.0 MiB/s"},
      // Before a byte or any time has gone by there is no rate.
      {0, 0, seconds(0), "big\\n.raw: 0 of 0 MiB (100%)"},
      {0, 2048 * kMiB, seconds(1), "big\\n.raw: 0 of 2048 MiB (0%)"},
      {kMiB, 2048 * kMiB, seconds(0), "big\\n.raw: 1 of 2048 MiB (0%)"},
  };
  for (const auto& c : cases) {
    // The name contains a line feed, which has to come out as an escape: a raw one would break the
    // line that the progress display rewrites in place.
    EXPECT_EQ(cli::ProgressText("big\n.raw", c.copied, c.total, c.elapsed), c.text);
  }
}

}  // namespace
