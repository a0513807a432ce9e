// SPDX-License-Identifier: MIT
#include "commands/repair_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#include "cli/repair_report.h"
#include "tests/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Failure = commands::RepairFailure;
namespace fs = std::filesystem;

std::string SystemText(int number) { return std::error_code(number, std::system_category()).message(); }

// A canonical header of 2 channels, 44,100 Hz and 16 bits with the two
// sizes given in hex, followed by `sound` bytes.
Bytes Canonical(const std::string& chunkSize, const std::string& dataSize, std::size_t sound) {
  Bytes bytes = Hex("52 49 46 46 " + chunkSize +
                    " 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 "
                    "64 61 74 61 " +
                    dataSize);
  const Bytes tail = testing_support::Pattern(sound);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The modification time, to the nanosecond.
timespec ModificationTime(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

class RepairCommand : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  // Sets the file's times far in the past, so that any write would show.
  void Age(const std::string& name) const {
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(name).c_str(), old, 0), 0);
  }

  // Expects the file to be refused for the reason, with the message, and to
  // be left exactly as it was.
  void ExpectRefused(const std::string& name, Failure failure, const std::string& message) {
    const bool regular = fs::is_regular_file(dir / name);
    const Bytes before = regular ? ReadFile(dir / name) : Bytes{};
    if (regular) Age(name);
    const commands::RepairResult result = commands::RepairHeader(PathOf(name));
    EXPECT_EQ(result.failure, failure) << name;
    EXPECT_EQ(result.message, message);
    EXPECT_FALSE(result.repaired);
    if (regular) {
      EXPECT_EQ(ReadFile(dir / name), before) << name;
      EXPECT_EQ(ModificationTime(dir / name).tv_sec, 1'000'000'000) << name;
    }
  }

  TempDir dir;
};

// A file of 1,000 bytes, whose correct sizes are 992 (E0 03) and 956 (BC 03),
// under each lie that the header of a cut or unfinished recording tells.
TEST_F(RepairCommand, WritesTheSizesOfTheFilesLength) {
  const struct {
    const char* what;
    const char* chunkSize;
    const char* dataSize;
    std::uint32_t oldChunkSize, oldDataSize;
  } lies[] = {
      {"never finished", "00 00 00 00", "00 00 00 00", 0, 0},
      {"streamed", "FF FF FF FF", "FF FF FF FF", 0xFFFFFFFF, 0xFFFFFFFF},
      {"cut from 2,000 bytes", "C8 07 00 00", "A4 07 00 00", 1992, 1956},
      {"only the chunk size wrong", "24 00 00 00", "BC 03 00 00", 36, 956},
      {"only the data size wrong", "E0 03 00 00", "00 00 00 80", 992, 0x80000000},
  };
  for (const auto& lie : lies) {
    SCOPED_TRACE(lie.what);
    WriteFile(dir / "f.wav", Canonical(lie.chunkSize, lie.dataSize, 956));
    const commands::RepairResult result = commands::RepairHeader(PathOf("f.wav"));
    EXPECT_EQ(result.failure, Failure::kNone) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.repaired);
    EXPECT_EQ(result.length, 1000);
    EXPECT_EQ(result.oldChunkSize, lie.oldChunkSize);
    EXPECT_EQ(result.oldDataSize, lie.oldDataSize);
    EXPECT_EQ(result.newChunkSize, 992u);
    EXPECT_EQ(result.newDataSize, 956u);
    EXPECT_EQ(ReadFile(dir / "f.wav"), Canonical("E0 03 00 00", "BC 03 00 00", 956));
  }
}

TEST_F(RepairCommand, LeavesAFileWithTheRightSizesUnwritten) {
  const struct {
    Bytes content;
    std::uint32_t chunkSize, dataSize;
  } cases[] = {
      {Canonical("E0 03 00 00", "BC 03 00 00", 956), 992, 956},
      {Canonical("24 00 00 00", "00 00 00 00", 0), 36, 0},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "f.wav", c.content);
    Age("f.wav");
    const commands::RepairResult result = commands::RepairHeader(PathOf("f.wav"));
    EXPECT_TRUE(result.Ok()) << result.message;
    EXPECT_FALSE(result.repaired);
    EXPECT_EQ(result.oldChunkSize, c.chunkSize);
    EXPECT_EQ(result.newChunkSize, c.chunkSize);
    EXPECT_EQ(result.oldDataSize, c.dataSize);
    EXPECT_EQ(result.newDataSize, c.dataSize);
    EXPECT_EQ(ReadFile(dir / "f.wav"), c.content);
    const timespec modified = ModificationTime(dir / "f.wav");
    EXPECT_EQ(modified.tv_sec, 1'000'000'000);
    EXPECT_EQ(modified.tv_nsec, 0);
  }
}

TEST_F(RepairCommand, RefusesAnotherLayout) {
  const std::string riffWave = "52 49 46 46 00 00 00 00 57 41 56 45 ";
  const std::string fmt16 = "66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 ";
  const struct {
    const char* name;
    Bytes content;
    std::string why;
  } cases[] = {
      {"ffmpeg.wav",
       Hex(riffWave + fmt16 +
           "4C 49 53 54 1A 00 00 00 49 4E 46 4F 49 53 46 54 0E 00 00 00 4C 61 76 66 35 39 2E 32 37 2E 31 30 30 00 "
           "64 61 74 61 00 00 00 00"),
       R"("data" should be at 36, not "LIST")"},
      {"fact.wav", Hex(riffWave + fmt16 + "66 61 63 74 04 00 00 00 00 00 00 00 64 61 74 61 00 00 00 00"),
       R"("data" should be at 36, not "fact")"},
      {"extensible.wav",
       Hex(riffWave + "66 6D 74 20 28 00 00 00 FE FF 02 00 80 BB 00 00 00 65 04 00 06 00 18 00 16 00 18 00 03 00 00 00 "
                      "01 00 00 00 00 00 10 00 80 00 00 AA 00 38 9B 71 66 61 63 74 04 00 00 00 00 00 00 00 "
                      "64 61 74 61 00 00 00 00"),
       R"(the "fmt " chunk should be 16 bytes long, not 40)"},
      {"fmt18.wav",
       Hex(riffWave + "66 6D 74 20 12 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 00 00 " +
           "64 61 74 61 00 00 00 00"),
       R"(the "fmt " chunk should be 16 bytes long, not 18)"},
      {"rifx.wav", Hex("52 49 46 58 00 00 00 00 57 41 56 45 " + fmt16 + "64 61 74 61 00 00 00 00"),
       R"("RIFF" should be at 0, not "RIFX")"},
      {"avi.wav", Hex("52 49 46 46 00 00 00 00 41 56 49 20 " + fmt16 + "64 61 74 61 00 00 00 00"),
       R"("WAVE" should be at 8, not "AVI ")"},
      {"text.wav", Bytes(100, 'a'), R"("RIFF" should be at 0, not "aaaa")"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.content);
    ExpectRefused(c.name, Failure::kOtherLayout,
                  "Cannot repair \"" + PathOf(c.name) + "\": not the canonical 44-byte layout, as " + c.why + '.');
  }
}

TEST_F(RepairCommand, RefusesAFileShorterThanAHeader) {
  WriteFile(dir / "empty.wav", {});
  ExpectRefused(
      "empty.wav", Failure::kTooShort,
      "Cannot repair \"" + PathOf("empty.wav") + "\": it is 0 bytes long, shorter than the 44 bytes of a header.");
  Bytes cut = Canonical("00 00 00 00", "00 00 00 00", 0);
  cut.pop_back();
  WriteFile(dir / "cut.wav", cut);
  ExpectRefused(
      "cut.wav", Failure::kTooShort,
      "Cannot repair \"" + PathOf("cut.wav") + "\": it is 43 bytes long, shorter than the 44 bytes of a header.");
}

// Sparse files at the edge of what the unsigned chunk size carries.
TEST_F(RepairCommand, CarriesLengthsUpToFourGiBAndSevenBytes) {
  WriteFile(dir / "longest.wav", Canonical("00 00 00 00", "00 00 00 00", 0));
  fs::resize_file(dir / "longest.wav", 4'294'967'303);
  const commands::RepairResult result = commands::RepairHeader(PathOf("longest.wav"));
  EXPECT_TRUE(result.Ok()) << result.message;
  EXPECT_TRUE(result.repaired);
  EXPECT_EQ(result.newChunkSize, 0xFFFFFFFFu);
  EXPECT_EQ(result.newDataSize, 0xFFFFFFDBu);
  std::FILE* in = std::fopen((dir / "longest.wav").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  Bytes head(48);
  EXPECT_EQ(std::fread(head.data(), 1, head.size(), in), head.size());
  std::fclose(in);
  Bytes expected = Canonical("FF FF FF FF", "DB FF FF FF", 0);
  expected.resize(48, 0);
  EXPECT_EQ(head, expected);

  WriteFile(dir / "longer.wav", Canonical("00 00 00 00", "00 00 00 00", 0));
  fs::resize_file(dir / "longer.wav", 4'294'967'304);
  const Bytes headBefore = Canonical("00 00 00 00", "00 00 00 00", 0);
  Age("longer.wav");
  const commands::RepairResult refused = commands::RepairHeader(PathOf("longer.wav"));
  EXPECT_EQ(refused.failure, Failure::kTooLong);
  EXPECT_EQ(refused.message,
            "Cannot repair \"" + PathOf("longer.wav") +
                "\": it is 4294967304 bytes long, more than the 4294967303 that a chunk size can carry.");
  EXPECT_EQ(ModificationTime(dir / "longer.wav").tv_sec, 1'000'000'000);
}

TEST_F(RepairCommand, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_symlink("/dev/null", dir / "null");
  fs::create_directory(dir / "folder");
  // A FIFO is opened without waiting for a writer, then refused.
  for (const std::string name : {"fifo", "to-fifo", "null"}) {
    ExpectRefused(name, Failure::kNotRegular, "Cannot repair \"" + PathOf(name) + "\": not a regular file.");
  }
  ExpectRefused("folder", Failure::kNotRegular,
                "Cannot repair \"" + PathOf("folder") + "\": not a regular file (" + SystemText(EISDIR) + ").");
}

TEST_F(RepairCommand, SaysWhyAFileCannotBeOpened) {
  fs::create_symlink(dir / "gone.wav", dir / "dangling.wav");
  for (const std::string name : {"missing.wav", "dangling.wav"}) {
    ExpectRefused(name, Failure::kCannotOpen,
                  "Cannot open \"" + PathOf(name) + "\" for writing: " + SystemText(ENOENT));
  }
}

TEST_F(RepairCommand, LeavesAReadOnlyFileAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a read-only file for writing all the same";
  WriteFile(dir / "f.wav", Canonical("00 00 00 00", "00 00 00 00", 100));
  fs::permissions(dir / "f.wav", fs::perms::owner_read);
  ExpectRefused("f.wav", Failure::kCannotOpen,
                "Cannot open \"" + PathOf("f.wav") + "\" for writing: " + SystemText(EACCES));
}

// A symbolic link is followed to the file it leads to, which is repaired;
// the link stays a link.
TEST_F(RepairCommand, RepairsTheFileThatALinkLeadsTo) {
  fs::create_directory(dir / "takes");
  WriteFile(dir / "takes" / "1.wav", Canonical("FF FF FF FF", "FF FF FF FF", 956));
  fs::create_symlink("takes/1.wav", dir / "latest.wav");
  const commands::RepairResult result = commands::RepairHeader(PathOf("latest.wav"));
  EXPECT_TRUE(result.Ok()) << result.message;
  EXPECT_TRUE(result.repaired);
  EXPECT_EQ(ReadFile(dir / "takes" / "1.wav"), Canonical("E0 03 00 00", "BC 03 00 00", 956));
  EXPECT_TRUE(fs::is_symlink(dir / "latest.wav"));
  EXPECT_EQ(fs::read_symlink(dir / "latest.wav"), "takes/1.wav");
}

// A file size limit of 4 bytes refuses the first write, at offset 4, with
// EFBIG once the signal that the limit raises is ignored.
TEST_F(RepairCommand, SaysWhyAWriteFailed) {
  const Bytes content = Canonical("00 00 00 00", "00 00 00 00", 956);
  WriteFile(dir / "f.wav", content);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 4;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const commands::RepairResult result = commands::RepairHeader(PathOf("f.wav"));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result.failure, Failure::kCannotWrite);
  EXPECT_EQ(result.message, "Cannot write \"" + PathOf("f.wav") + "\": " + SystemText(EFBIG));
  EXPECT_FALSE(result.repaired);
  EXPECT_EQ(ReadFile(dir / "f.wav"), content);
}

TEST(RepairReport, PrintsTheOldAndNewSizes) {
  commands::RepairResult repaired;
  repaired.repaired = true;
  repaired.length = 1000;
  repaired.oldChunkSize = 0xFFFFFFFF;
  repaired.newChunkSize = 992;
  repaired.oldDataSize = 0;
  repaired.newDataSize = 956;
  EXPECT_EQ(cli::RepairLine("a\nb.wav", repaired),
            R"(Repaired "a\nb.wav": ChunkSize 4294967295 -> 992, Subchunk2Size 0 -> 956)");
  EXPECT_EQ(cli::RepairJson("a\nb.wav", repaired),
            R"({"file": "a\nb.wav", "ok": true, "repaired": true, )"
            R"("ChunkSize": {"old": 4294967295, "new": 992}, "Subchunk2Size": {"old": 0, "new": 956}})");

  commands::RepairResult right = repaired;
  right.repaired = false;
  right.oldChunkSize = 992;
  right.oldDataSize = 956;
  EXPECT_EQ(cli::RepairLine("r.wav", right), R"("r.wav" is right already: ChunkSize 992, Subchunk2Size 956)");
  EXPECT_EQ(cli::RepairJson("r.wav", right),
            R"({"file": "r.wav", "ok": true, "repaired": false, )"
            R"("ChunkSize": {"old": 992, "new": 992}, "Subchunk2Size": {"old": 956, "new": 956}})");

  commands::RepairResult failed;
  failed.failure = Failure::kTooShort;
  failed.message = "Cannot repair \"\xE9.wav\": it is 3 bytes long, shorter than the 44 bytes of a header.";
  EXPECT_EQ(cli::RepairLine("\xE9.wav", failed),
            R"(Cannot repair "\xe9.wav": it is 3 bytes long, shorter than the 44 bytes of a header.)");
  EXPECT_EQ(cli::RepairJson("\xE9.wav", failed),
            R"({"file": "\\xe9.wav", "ok": false, "repaired": false, )"
            R"("error": "Cannot repair \"\\xe9.wav\": it is 3 bytes long, shorter than the 44 bytes of a header."})");
}

}  // namespace
