// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include "tests/command_fixture.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

// Runs the display command on files written to the fixture's directory and checks what it leaves
// behind: the texts in fields and sizes, the decoded header in shared, and host.messages. Sizes
// come from the file's real length, fields from the header bytes, so a test can make the two agree
// or differ. Tests that expect success look for an empty message list. Those that expect failure
// look for one message and then call ExpectNothingChanged.
class DisplayCommand : public testing_support::CommandTest {
 protected:
  // The front() in the failure text is evaluated only when the expectation fails, so it is not
  // reached with an empty list.
  void DisplayContent(const Bytes& content) {
    WriteFile(dir / "f", content);
    Display("f");
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
  }
};

// Sizes are little-endian: E4 BA 0E 00 is 0x000EBAE4 = 965348, and C0 BA 0E 00 is 965312.
const char* kPicturedHeader =
    "52 49 46 46 E4 BA 0E 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 "
    "44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 C0 BA 0E 00";

TEST_F(DisplayCommand, ShowsACorrectHeaderBesideTheSizesItShouldCarry) {
  Bytes content = Hex(kPicturedHeader);
  // Pads the 44 header bytes to the length that its sizes describe: 965356 - 8 = 965348 and 965356
  // - 44 = 965312.
  content.resize(965356, 0x5A);
  DisplayContent(content);
  EXPECT_EQ(fields, (wav::HeaderFieldSet{"RIFF", "965348", "WAVE", "fmt ", "16", "1", "2", "44100", "176400", "4", "16",
                                         "data", "965312"}));
  EXPECT_EQ(sizes, (commands::SizeFields{"965356", "965348", "965312"}));
  EXPECT_EQ(fields.TCS, sizes.correctChunkSize);
  EXPECT_EQ(fields.TS, sizes.correctDataSize);
  // Compares the shared header in its encoded form with the same 44 bytes decoded and encoded
  // again, so shared must hold the numbers too, not only the texts.
  EXPECT_EQ(wav::EncodeHeader(shared), wav::EncodeHeader(wav::DecodeHeader([] {
              wav::HeaderImage image{};
              const Bytes bytes = Hex(kPicturedHeader);
              std::copy(bytes.begin(), bytes.end(), image.begin());
              return image;
            }())));
}

TEST_F(DisplayCommand, ReadsNumbersAsSignedAndTextAsIds) {
  Bytes content(100, 0x20);
  const std::string text = "Hello";
  // "Hell" fills the first four bytes and the "o" spills into offset 4, where the chunk size
  // starts: 6F 20 20 20 is 0x2020206F.
  std::copy(text.begin(), text.end(), content.begin());
  // Little-endian FE FF is 0xFFFE, which is -2 as a signed 16-bit number; unsigned it would show
  // as 65534.
  std::copy_n(Hex("FE FF").begin(), 2, content.begin() + 22);
  std::copy_n(Hex("FF FF FF FF").begin(), 4, content.begin() + 24);
  std::copy_n(Hex("00 00 00 80").begin(), 4, content.begin() + 40);
  DisplayContent(content);
  EXPECT_EQ(fields.TID, "Hell");
  EXPECT_EQ(fields.TCH, "-2");
  EXPECT_EQ(fields.TR, "-1");
  EXPECT_EQ(fields.TS, "-2147483648");
  EXPECT_EQ(fields.TCS, "538976367");  // "o   " read as a number
}

// The sizes shown for files too short for a header, exactly as long as one,
// and longer than a signed 32-bit number can count; bytes that the file does
// not have read as zeros.
TEST_F(DisplayCommand, ShowsTheSizesOfShortExactAndHugeFiles) {
  struct Case {
    std::string what;
    Bytes content;
    std::int64_t sparseLength;  // when not 0, the file is this long and holds no data
    commands::SizeFields sizes;
    std::string tid, tcs, ts, td;
  };
  // Built by count, because a literal of NULs would end at the first one and give an empty string.
  const std::string zeros(4, '\0');
  const std::string ff = "\u00FF\u00FF\u00FF\u00FF";
  const Case cases[] = {
      {"empty", {}, 0, {"0", "-8", "-44"}, zeros, "0", "0", zeros},
      {"3 bytes", Hex("41 42 43"), 0, {"3", "-5", "-41"}, std::string("ABC") + '\0', "0", "0", zeros},
      {"44 bytes", Bytes(44, 0xFF), 0, {"44", "36", "0"}, ff, "-1", "-1", ff},
      {"3 GiB", {}, 3LL << 30, {"3221225472", "3221225464", "3221225428"}, zeros, "0", "0", zeros},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "f", c.content);
    // Growing the file leaves a hole that reads as zeros, so 3 GiB need not be written.
    if (c.sparseLength != 0) fs::resize_file(dir / "f", static_cast<std::uintmax_t>(c.sparseLength));
    Display("f");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(fields.TID, c.tid);
    EXPECT_EQ(fields.TCS, c.tcs);
    EXPECT_EQ(fields.TS, c.ts);
    EXPECT_EQ(fields.TD, c.td);
    // Picks the empty and the 3 GiB case, whose header bytes are all zero.
    if (c.tid == zeros) {
      EXPECT_EQ(shared, wav::WavHeader{});
    }
  }
}

TEST_F(DisplayCommand, LeavesAReadOnlyFileAsItWas) {
  const Bytes content = Pattern(500);
  WriteFile(dir / "f", content);
  // With read permission alone, an open that also asked for writing would be refused to an
  // ordinary user.
  fs::permissions(dir / "f", fs::perms::owner_read);
  Display("f");
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(sizes.fileLength, "500");
  EXPECT_EQ(ReadFile(dir / "f"), content);
  EXPECT_EQ(fs::status(dir / "f").permissions() & fs::perms::all, fs::perms::owner_read);
}

TEST_F(DisplayCommand, AFileThatCannotBeOpenedChangesNothing) {
  fs::create_directory(dir / "sub");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  for (const std::string name : {"", "missing", "sub", "fifo", "zero"}) {
    host.messages.clear();
    Display(name);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"No input file selected!"})) << '"' << name << '"';
    ExpectNothingChanged();
  }
}

TEST_F(DisplayCommand, AFailedReadSaysWhyAndChangesNothing) {
  // Opens like a regular file, but reading at offset 0 touches an unmapped address and fails with
  // EIO, which reaches the read error rather than the open error.
  fs::create_symlink("/proc/self/mem", dir / "mem");
  Display("mem");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Cannot read '" + (dir / "mem").string() + "': Input/output error.");
  ExpectNothingChanged();
}

TEST_F(DisplayCommand, ShowsWhatCreateWrote) {
  WriteFile(dir / "x.bin", Pattern(777));
  Create("x.bin");
  const wav::HeaderFieldSet written = fields;
  // Emptied so that the comparison below can only succeed if the display fills the fields again.
  fields = {};
  host.messages.clear();
  Display(commands::OutputFileName("x.bin"));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(fields, written);
  // 777 bytes of data and 44 of header make 821; 821 - 8 = 813.
  EXPECT_EQ(sizes, (commands::SizeFields{"821", "813", "777"}));
}

}  // namespace
