// SPDX-License-Identifier: MIT
#include "commands/repair_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <system_error>

#include "cli/repair_report.h"
#include "tests/test_support.h"
#include "wav/pcm_format.h"

namespace {

using commands::RepairOptions;
using commands::RepairReport;
using commands::SizeWrite;
using testing_support::Bytes;
using testing_support::Cat;
using testing_support::Hex;
using testing_support::Le;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::RecordingHost;
using testing_support::TempDir;
using testing_support::WriteFile;
using Field = SizeWrite::Field;
namespace fs = std::filesystem;

std::string SystemText(int number) { return std::error_code(number, std::system_category()).message(); }

// A chunk whose header gives `size`, followed by `data` and, after odd
// data, a pad byte of 0.
Bytes Chunk(const std::string& id, std::uint32_t size, const Bytes& data) {
  Bytes chunk = Cat({Bytes(id.begin(), id.end()), Le(size, 4), data});
  if (data.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}
Bytes Chunk(const std::string& id, const Bytes& data) {
  return Chunk(id, static_cast<std::uint32_t>(data.size()), data);
}

// "RIFF" (or another form's id), its size, "WAVE" and the chunks.
Bytes Form(const std::string& id, std::uint32_t size, std::initializer_list<Bytes> chunks) {
  Bytes form = Cat({Bytes(id.begin(), id.end()), Le(size, 4), Hex("57 41 56 45")});
  for (const Bytes& chunk : chunks) form.insert(form.end(), chunk.begin(), chunk.end());
  return form;
}

// "fmt " chunks, each 8 + its data long.
const Bytes kStereo16 = Chunk("fmt ", Hex("01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00"));  // frames of 4
const Bytes kMono8 = Chunk("fmt ", Hex("01 00 01 00 40 1F 00 00 40 1F 00 00 01 00 08 00"));     // frames of 1
const Bytes kMuLaw = Chunk("fmt ", Hex("07 00 01 00 40 1F 00 00 40 1F 00 00 01 00 08 00"));     // frames of 1
const Bytes kThree24 = Chunk("fmt ", Hex("01 00 03 00 80 BB 00 00 80 97 06 00 09 00 18 00"));   // frames of 9
const Bytes kFmt18 = Chunk("fmt ", Hex("01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 00 00"));
// As sox writes 24 bits: WAVE_FORMAT_EXTENSIBLE in 40 bytes, frames of 6.
const Bytes kExtensible24 = Chunk("fmt ", Hex("FE FF 02 00 80 BB 00 00 00 65 04 00 06 00 18 00 16 00 18 00 "
                                              "03 00 00 00 01 00 00 00 00 00 10 00 80 00 00 AA 00 38 9B 71"));
// IMA ADPCM, mono, in blocks of 256 bytes.
const Bytes kImaAdpcm = Chunk("fmt ", Hex("11 00 01 00 40 1F 00 00 D7 0F 00 00 00 01 04 00 02 00 F9 01"));
// Chunks that stand around the data: 22, 34 and 18 bytes, and a fact of 12.
const Bytes kList = Chunk("LIST", Hex("49 4E 46 4F 49 53 46 54 02 00 00 00 41 00"));
const Bytes kFfmpegList =
    Chunk("LIST", Hex("49 4E 46 4F 49 53 46 54 0E 00 00 00 4C 61 76 66 35 39 2E 32 37 2E 31 30 30 00"));
const Bytes kBext = Chunk("bext", Bytes(10, 0x20));
const Bytes kFact = Chunk("fact", Hex("FA 00 00 00"));
const Bytes kFact167 = Chunk("fact", Hex("A7 00 00 00"));
// 167 bytes of 8-bit sound whose last is 0x74.
const Bytes kEndsIn74 = Cat({Pattern(166), Hex("74")});
// 12 + 24 + 8 + 2001 + 22 + 18 bytes: odd data without its pad byte, and
// whole chunks right after it.
const Bytes kUnpadded =
    Cat({Hex("52 49 46 46"), Le(4 + 24 + 8 + 2001 + 22 + 18, 4), Hex("57 41 56 45"), kMono8, Hex("64 61 74 61"),
         Le(2001, 4), Pattern(2001), kList, Chunk("id3 ", Hex("49 44 33 04 00 00 00 00 00 00"))});

// The file with its RIFF size and the size of its data chunk at 36 set to 0.
Bytes SizesZeroed(Bytes file) {
  for (const std::size_t at : {4, 40}) std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 4, 0);
  return file;
}

// An RF64 form's ds64 chunk (36 bytes): the form's and the data's sizes,
// the sample count and an empty table.
Bytes Ds64(std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t samples) {
  return Chunk("ds64", Cat({Le(riffSize, 8), Le(dataSize, 8), Le(samples, 8), Le(0, 4)}));
}

const Bytes kSound = Pattern(1000);

// The modification time, to the nanosecond.
timespec ModificationTime(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

// Watches a file for being closed after it was opened for writing, which a
// file that needs no repair must never be.
class WriteWatch {
 public:
  explicit WriteWatch(const fs::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
  }
  ~WriteWatch() { ::close(fd_); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // Whether any write, or a close after opening for writing, has happened.
  bool Written() const {
    alignas(inotify_event) char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

class RepairCommand : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  // Sets the file's times far in the past, so that any write would show.
  void Age(const std::string& name) const {
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(name).c_str(), old, 0), 0);
  }

  RepairReport Repair(const std::string& name, const RepairOptions& options = {}) {
    host.messages.clear();
    RepairReport report;
    commands::RunRepairCommand(PathOf(name), options, report, host);
    return report;
  }

  // Expects the file to be refused with the message, and to be left exactly
  // as it was.
  void ExpectRefused(const std::string& name, const std::string& message, const RepairOptions& options = {}) {
    const bool regular = fs::is_regular_file(dir / name);
    const Bytes before = regular ? ReadFile(dir / name) : Bytes{};
    if (regular) Age(name);
    const RepairReport report = Repair(name, options);
    EXPECT_EQ(host.messages, std::vector<std::string>{message}) << name;
    EXPECT_FALSE(report.repaired);
    EXPECT_TRUE(report.writes.empty());
    EXPECT_TRUE(report.rebuilt.empty());
    if (regular) {
      EXPECT_EQ(ReadFile(dir / name), before) << name;
      EXPECT_EQ(ModificationTime(dir / name).tv_sec, 1'000'000'000) << name;
    }
  }

  std::string Refusal(const std::string& name, const std::string& why) const {
    return "Cannot repair '" + PathOf(name) + "': " + why + '.';
  }

  TempDir dir;
  RecordingHost host;
};

// Each rule of the repair on a small file as real writers and real failures
// leave them: the file before, and what it must hold after. A file that
// must not change has the same bytes after.
TEST_F(RepairCommand, WritesOnlyTheSizesThatTheChunksShowWrong) {
  // 12 + 24 + 1008 + 22 bytes: the RIFF size is 1058, the data 1000.
  const Bytes listAfter = Form("RIFF", 1058, {kStereo16, Chunk("data", kSound), kList});
  const Bytes thousandAndList = Cat({Pattern(1000), kList});
  const struct {
    const char* what;
    Bytes before;
    Bytes after;
    RepairOptions options;
  } rows[] = {
      {"a LIST after the data is no sound", listAfter, listAfter, {}},
      {"sizes 0 and 0, a LIST after the data",
       Form("RIFF", 0, {kStereo16, Chunk("data", 0, thousandAndList)}),
       listAfter,
       {}},
      {"sizes FFFFFFFF, as a stream leaves them",
       Form("RIFF", 0xFFFF'FFFF, {kStereo16, Chunk("data", 0xFFFF'FFFF, thousandAndList)}),
       listAfter,
       {}},
      {"a header written before any sample: the RIFF ends at the data",
       Form("RIFF", 36, {kStereo16, Chunk("data", 0, thousandAndList)}),
       listAfter,
       {}},
      {"a writer that never finished",
       Form("RIFF", 0x7FFF'F024, {kStereo16, Chunk("data", 0x7FFF'F000, thousandAndList)}),
       listAfter,
       {}},
      {"only the RIFF size wrong, past the end of the file",
       Form("RIFF", 2000, {kStereo16, Chunk("data", kSound), kList}),
       listAfter,
       {}},
      // 167 bytes of 8-bit sound and their pad byte: 12 + 24 + 8 + 168.
      {"odd data and its pad byte",
       Form("RIFF", 204, {kMono8, Chunk("data", Pattern(167))}),
       Form("RIFF", 204, {kMono8, Chunk("data", Pattern(167))}),
       {}},
      // With the sizes lost and nothing after it, the zero after 167 bytes
      // of 8-bit sound cannot be told from a last sample of a recording cut
      // off, which has no pad byte: it is kept as sound.
      {"odd 8-bit data and its pad byte, the sizes lost",
       Form("RIFF", 0, {kMono8, Chunk("data", 0, Pattern(167))}),
       Form("RIFF", 204, {kMono8, Chunk("data", 168, Cat({Pattern(167), Hex("00")}))}),
       {}},
      {"an 8-bit recording cut off after a sample of 0",
       Form("RIFF", 0, {kMono8, Chunk("data", 0, Cat({Pattern(161'999), Hex("00")}))}),
       Form("RIFF", 4 + 24 + 8 + 162'000, {kMono8, Chunk("data", Cat({Pattern(161'999), Hex("00")}))}),
       {}},
      {"an 8-bit recording cut off after a sample of 0, the sizes unwritten",
       Form("RIFF", 0x7FFF'F024, {kMono8, Chunk("data", 0x7FFF'F000, Cat({Pattern(161'999), Hex("00")}))}),
       Form("RIFF", 4 + 24 + 8 + 162'000, {kMono8, Chunk("data", Cat({Pattern(161'999), Hex("00")}))}),
       {}},
      // What shows the zero to be the pad: the data size, a RIFF size that
      // leaves it out, a chunk after it, the fact's frame count.
      {"odd 8-bit data and its pad byte, the RIFF size lost",
       Form("RIFF", 0, {kMono8, Chunk("data", Pattern(167))}),
       Form("RIFF", 204, {kMono8, Chunk("data", Pattern(167))}),
       {}},
      {"odd 8-bit data and its pad byte, the data size lost and the RIFF's without the pad",
       Form("RIFF", 203, {kMono8, Chunk("data", 0, Pattern(167))}),
       Form("RIFF", 204, {kMono8, Chunk("data", Pattern(167))}),
       {}},
      {"odd mu-law data, its pad byte and a LIST, the sizes lost",
       Form("RIFF", 0, {kMuLaw, Chunk("data", 0, Pattern(9)), kList}),
       Form("RIFF", 4 + 24 + 8 + 10 + 22, {kMuLaw, Chunk("data", Pattern(9)), kList}),
       {}},
      {"odd 8-bit data and its pad byte, the sizes lost, the frames in a fact",
       Form("RIFF", 0, {kMono8, kFact167, Chunk("data", 0, Pattern(167))}),
       Form("RIFF", 216, {kMono8, kFact167, Chunk("data", Pattern(167))}),
       {}},
      // The pad byte, then a chunk of id 0 and size 0: its eight zeros are
      // no sound, as the fact shows.
      {"a chunk of zeros after the pad byte, the sizes lost, the frames in a fact",
       Form("RIFF", 0, {kMono8, kFact167, Chunk("data", 0, kEndsIn74), Bytes(8, 0)}),
       Form("RIFF", 224, {kMono8, kFact167, Chunk("data", kEndsIn74), Bytes(8, 0)}),
       {}},
      // A writer that left out the pad byte of 2001 bytes of 8-bit sound:
      // the LIST and the "id3 " chunk follow the data's last byte directly.
      {"odd data without its pad byte and chunks after it", kUnpadded, kUnpadded, {}},
      {"odd data without its pad byte and chunks after it, the sizes lost", SizesZeroed(kUnpadded), kUnpadded, {}},
      // 45 bytes are 5 frames of 3 channels at 24 bits; the pad byte after
      // them is no sample.
      {"a lost size before a pad byte and a LIST",
       Form("RIFF", 0, {kThree24, Chunk("data", 0, Pattern(45)), kList}),
       Form("RIFF", 4 + 24 + 8 + 46 + 22, {kThree24, Chunk("data", Pattern(45)), kList}),
       {}},
      // 998 bytes of 4-byte frames: 249 whole ones, and 2 bytes that stay
      // after the data.
      {"a recording cut in the middle of a frame",
       Form("RIFF", 1036, {kStereo16, Chunk("data", 1000, Pattern(998))}),
       Form("RIFF", 4 + 24 + 8 + 996, {kStereo16, Chunk("data", 996, Pattern(998))}),
       {}},
      // 998 bytes before the LIST: the 2 after the 249th frame stay between
      // the data and the LIST, inside the form.
      {"a lost size, a partial frame and a LIST",
       Form("RIFF", 0, {kStereo16, Chunk("data", 0, Pattern(998)), kList}),
       Form("RIFF", 4 + 24 + 8 + 998 + 22, {kStereo16, Chunk("data", 996, Pattern(998)), kList}),
       {}},
      {"frames appended after the sizes were written stay outside",
       Cat({Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}), Pattern(400)}),
       Cat({Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}), Pattern(400)}),
       {}},
      {"frames appended after the sizes were written, with --to-end",
       Cat({Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}), Pattern(400)}),
       Cat({Form("RIFF", 1436, {kStereo16, Chunk("data", 1400, kSound)}), Pattern(400)}),
       {.toEnd = true}},
      {"a fmt of 18 bytes",
       Form("RIFF", 0, {kFmt18, Chunk("data", 0, kSound)}),
       Form("RIFF", 4 + 26 + 1008, {kFmt18, Chunk("data", kSound)}),
       {}},
      // 1000 bytes of 6-byte frames: 166 whole ones, 996 bytes.
      {"an extensible fmt of 40 bytes and a fact",
       Form("RIFF", 0xFFFF'FFFF, {kExtensible24, kFact, Chunk("data", 0xFFFF'FFFF, kSound)}),
       Form("RIFF", 4 + 48 + 12 + 8 + 996, {kExtensible24, kFact, Chunk("data", 996, kSound)}),
       {}},
      {"a LIST before the data, as ffmpeg writes it",
       Form("RIFF", 0, {kStereo16, kFfmpegList, Chunk("data", 0, kSound)}),
       Form("RIFF", 4 + 24 + 34 + 1008, {kStereo16, kFfmpegList, Chunk("data", kSound)}),
       {}},
      {"a bext before the data",
       Form("RIFF", 0, {kBext, kStereo16, Chunk("data", 0, kSound)}),
       Form("RIFF", 4 + 18 + 24 + 1008, {kBext, kStereo16, Chunk("data", kSound)}),
       {}},
      {"JUNK first",
       Form("RIFF", 0, {Chunk("JUNK", Bytes(28, 0)), kStereo16, Chunk("data", 0, kSound)}),
       Form("RIFF", 4 + 36 + 24 + 1008, {Chunk("JUNK", Bytes(28, 0)), kStereo16, Chunk("data", kSound)}),
       {}},
      // The ds64 sizes are written; the 32-bit fields keep saying "in ds64".
      {"RF64 whose ds64 was never filled in",
       Form("RF64", 0xFFFF'FFFF, {Ds64(0, 0, 250), kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)}),
       Form("RF64", 0xFFFF'FFFF, {Ds64(4 + 36 + 24 + 1008, 1000, 250), kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)}),
       {}},
      // A game's sound: its RIFF ends with the data, and zeros and an ELF
      // header follow it.
      {"bytes after a whole RIFF",
       Cat({Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}), Bytes(3914, 0), Hex("7F 45 4C 46 02 01 01 00")}),
       Cat({Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}), Bytes(3914, 0), Hex("7F 45 4C 46 02 01 01 00")}),
       {}},
      {"a chunk with an id of zeros ends the RIFF",
       Form("RIFF", 1044, {kStereo16, Chunk("data", kSound), Bytes(8, 0)}),
       Form("RIFF", 1044, {kStereo16, Chunk("data", kSound), Bytes(8, 0)}),
       {}},
      {"one stray byte after the last chunk, the data size lost",
       Cat({Form("RIFF", 0, {kStereo16, Chunk("data", 0, thousandAndList)}), Hex("00")}),
       Cat({listAfter, Hex("00")}),
       {}},
      // 1000 bytes are three blocks of 256 and a short last one, which counts.
      {"a compressed format's short last block",
       Form("RIFF", 0xFFFF'FFFF, {kImaAdpcm, Chunk("data", 0xFFFF'FFFF, kSound)}),
       Form("RIFF", 4 + 28 + 1008, {kImaAdpcm, Chunk("data", kSound)}),
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(dir / "f.wav", row.before);
    const RepairReport report = Repair("f.wav", row.options);
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_EQ(ReadFile(dir / "f.wav"), row.after);
    EXPECT_EQ(report.repaired, row.before != row.after);
    EXPECT_EQ(report.writes.empty(), row.before == row.after);
    // Once repaired, a file is right.
    const Bytes repaired = ReadFile(dir / "f.wav");
    EXPECT_TRUE(Repair("f.wav", row.options).writes.empty());
    EXPECT_EQ(ReadFile(dir / "f.wav"), repaired);
  }
}

// The fields written, where they stand and what they held: the data's size
// before the form's.
TEST_F(RepairCommand, ReportsEachFieldItWrites) {
  WriteFile(dir / "f.wav", Form("RIFF", 0, {kStereo16, kFfmpegList, Chunk("data", 0xFFFF'FFFF, kSound)}));
  RepairReport report = Repair("f.wav");
  EXPECT_TRUE(report.repaired);
  EXPECT_EQ(report.writes,
            (std::vector<SizeWrite>{{Field::kDataSize, 74, 4, 0xFFFF'FFFF, 1000}, {Field::kRiffSize, 4, 4, 0, 1070}}));
  EXPECT_EQ(report.dataOffset, 70);
  EXPECT_EQ(report.dataSize, 1000u);
  EXPECT_EQ(report.riffSize, 1070u);

  WriteFile(dir / "rf64.wav", Form("RF64", 0, {Ds64(0, 7, 250), kStereo16, Chunk("data", 0, kSound)}));
  report = Repair("rf64.wav");
  EXPECT_EQ(report.writes, (std::vector<SizeWrite>{{Field::kDs64DataSize, 28, 8, 7, 1000},
                                                   {Field::kDataSize, 76, 4, 0, 0xFFFF'FFFF},
                                                   {Field::kDs64RiffSize, 20, 8, 0, 1072},
                                                   {Field::kRiffSize, 4, 4, 0, 0xFFFF'FFFF}}));
  EXPECT_EQ(ReadFile(dir / "rf64.wav"),
            Form("RF64", 0xFFFF'FFFF, {Ds64(1072, 1000, 250), kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)}));
}

// A file whose sizes are right is never opened for writing, as root too:
// no close after a write shows on it. The same watch sees the close after
// a repair, so that its silence means something.
TEST_F(RepairCommand, NeverOpensARightFileForWriting) {
  const Bytes right = Form("RIFF", 1058, {kStereo16, Chunk("data", kSound), kList});
  WriteFile(dir / "right.wav", right);
  Age("right.wav");
  {
    WriteWatch watch(dir / "right.wav");
    const RepairReport report = Repair("right.wav");
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_FALSE(report.repaired);
    EXPECT_FALSE(watch.Written());
  }
  EXPECT_EQ(ReadFile(dir / "right.wav"), right);
  EXPECT_EQ(ModificationTime(dir / "right.wav").tv_sec, 1'000'000'000);

  WriteFile(dir / "wrong.wav", Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)}));
  WriteWatch watch(dir / "wrong.wav");
  EXPECT_TRUE(Repair("wrong.wav").repaired);
  EXPECT_TRUE(watch.Written());
}

TEST_F(RepairCommand, DryRunTellsAndWritesNothing) {
  const Bytes wrong = Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)});
  WriteFile(dir / "f.wav", wrong);
  Age("f.wav");
  WriteWatch watch(dir / "f.wav");
  const RepairReport report = Repair("f.wav", {.dryRun = true});
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  EXPECT_FALSE(report.repaired);
  EXPECT_EQ(report.writes,
            (std::vector<SizeWrite>{{Field::kDataSize, 40, 4, 0, 1000}, {Field::kRiffSize, 4, 4, 0, 1036}}));
  EXPECT_FALSE(watch.Written());
  EXPECT_EQ(ReadFile(dir / "f.wav"), wrong);
  EXPECT_EQ(ModificationTime(dir / "f.wav").tv_sec, 1'000'000'000);
}

TEST_F(RepairCommand, RefusesAFileWithoutTheChunksItNeeds) {
  const struct {
    const char* name;
    Bytes content;
    std::string why;
  } cases[] = {
      {"no-data.wav", Form("RIFF", 0, {kStereo16, kList}), R"(no "data" chunk)"},
      {"data-first.wav", Form("RIFF", 0, {Chunk("data", 0, kSound)}), R"(no "fmt " chunk before its "data" chunk)"},
      {"cut-list.wav", Form("RIFF", 0, {kStereo16, Chunk("LIST", 200, Pattern(20))}),
       R"(its "LIST" chunk at 36 runs past the end of the file, before any "data" chunk)"},
      {"rifx.wav", Form("RIFX", 0, {kStereo16, Chunk("data", 0, kSound)}),
       "a big-endian RIFX file, whose sizes are not written here"},
      {"avi.wav", Cat({Hex("52 49 46 46 00 00 00 00 41 56 49 20"), kStereo16}), "not a RIFF, RF64 or BW64 WAVE file"},
      {"text.wav", Bytes(100, 'a'), "not a RIFF, RF64 or BW64 WAVE file"},
      {"empty.wav", {}, "not a RIFF, RF64 or BW64 WAVE file"},
      {"rf64.wav", Form("RF64", 0xFFFF'FFFF, {kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)}),
       R"(an RF64 file without a whole "ds64" chunk at 12)"},
      {"bw64.wav", Form("BW64", 0xFFFF'FFFF, {kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)}),
       R"(a BW64 file without a whole "ds64" chunk at 12)"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.content);
    ExpectRefused(c.name, Refusal(c.name, c.why));
  }
}

// The bytes with `count` of them from `at` on set to 0, as a recorder that
// lost power, a card reader or a recovery program leaves a header.
Bytes Zeroed(Bytes file, std::size_t at, std::size_t count) {
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
  return file;
}

constexpr wav::PcmFormat kCdFormat{2, 44'100, 16};  // the format of kStereo16

// Each header field that a rebuild writes over zeros where the rest of the
// file proves it, on files laid out as writers lay them: the file comes back
// byte for byte, and a second repair finds nothing to write.
TEST_F(RepairCommand, RebuildsTheHeaderFieldsThatTheRestOfTheFileProves) {
  // 12 + 24 + 8 + 1000: the 44-byte header and the sound.
  const Bytes canonical = Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)});
  const Bytes listAfter = Form("RIFF", 1058, {kStereo16, Chunk("data", kSound), kList});
  // The data's header at 70, as ffmpeg writes it.
  const Bytes listBefore = Form("RIFF", 4 + 24 + 34 + 1008, {kStereo16, kFfmpegList, Chunk("data", kSound)});
  // The ds64 at 12, "fmt " at 48, "data" at 72.
  const Bytes rf64 =
      Form("RF64", 0xFFFF'FFFF, {Ds64(4 + 36 + 24 + 1008, 1000, 250), kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)});
  // 12 + 48 + 12 + 8 + 996: 166 frames of 6 bytes.
  const Bytes extensible = Form("RIFF", 4 + 48 + 12 + 8 + 996, {kExtensible24, kFact, Chunk("data", Pattern(996))});
  WriteFile(dir / "good.wav", Form("RIFF", 536, {kStereo16, Chunk("data", Pattern(500))}));
  WriteFile(dir / "good24.wav", Form("RIFF", 4 + 48 + 12 + 8 + 60, {kExtensible24, kFact, Chunk("data", Pattern(60))}));
  const RepairOptions given{.format = kCdFormat};
  const RepairOptions like{.like = PathOf("good.wav")};
  const RepairOptions like24{.like = PathOf("good24.wav")};
  const struct {
    const char* what;
    Bytes damaged;
    Bytes intact;
    RepairOptions options;
  } rows[] = {
      {"a header of 44 zeros, the format given", Zeroed(canonical, 0, 44), canonical, given},
      {"a header of 44 zeros, like a sibling", Zeroed(canonical, 0, 44), canonical, like},
      {"a header of 44 zeros, a LIST after the data", Zeroed(listAfter, 0, 44), listAfter, like},
      {"the RIFF and WAVE ids and the RIFF size lost, a LIST before the data",
       Zeroed(listBefore, 0, 12),
       listBefore,
       {}},
      {"the RIFF id lost alone", Zeroed(listBefore, 0, 4), listBefore, {}},
      {"the WAVE id lost alone, the format given", Zeroed(canonical, 8, 4), canonical, given},
      {"an RF64's ids lost", Zeroed(rf64, 0, 12), rf64, {}},
      {"a fmt of zeros, like a sibling", Zeroed(canonical, 20, 16), canonical, like},
      {"a fmt of zeros, the format given, the sizes lost too", Zeroed(Zeroed(canonical, 4, 4), 20, 20), canonical,
       given},
      {"an extensible fmt of zeros, like a sibling", Zeroed(extensible, 20, 40), extensible, like24},
      {"a data id of zeros after a LIST", Zeroed(listBefore, 70, 4), listBefore, {}},
      {"a data id of zeros before a LIST", Zeroed(listAfter, 36, 4), listAfter, like},
      {"an RF64's data id of zeros", Zeroed(rf64, 72, 4), rf64, {}},
      {"the ids, the fmt and the data id lost, the format given", Zeroed(Zeroed(Zeroed(canonical, 0, 4), 8, 4), 20, 20),
       canonical, given},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(dir / "f.wav", row.damaged);
    const RepairReport report = Repair("f.wav", row.options);
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_TRUE(report.repaired);
    EXPECT_FALSE(report.rebuilt.empty());
    EXPECT_EQ(ReadFile(dir / "f.wav"), row.intact);
    const RepairReport again = Repair("f.wav", row.options);
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_TRUE(again.rebuilt.empty());
    EXPECT_TRUE(again.writes.empty());
  }
}

// What a rebuild would write, told field by field with the bytes it holds
// and those it would get, the form's ids last; in a dry run the file is not
// opened for writing.
TEST_F(RepairCommand, TellsEachRebuiltFieldAndWritesNothingInADryRun) {
  const Bytes zeros = Zeroed(Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}), 0, 44);
  WriteFile(dir / "f.wav", zeros);
  Age("f.wav");
  WriteWatch watch(dir / "f.wav");
  const RepairReport report = Repair("f.wav", {.dryRun = true, .format = kCdFormat});
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  using HeaderField = commands::HeaderWrite::Field;
  EXPECT_EQ(report.rebuilt,
            (std::vector<commands::HeaderWrite>{
                {HeaderField::kFmtId, 12, Bytes(4, 0), Hex("66 6D 74 20")},
                {HeaderField::kFmtSize, 16, Bytes(4, 0), Hex("10 00 00 00")},
                {HeaderField::kFmtData, 20, Bytes(16, 0), Hex("01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00")},
                {HeaderField::kDataId, 36, Bytes(4, 0), Hex("64 61 74 61")},
                {HeaderField::kWaveId, 8, Bytes(4, 0), Hex("57 41 56 45")},
                {HeaderField::kFormId, 0, Bytes(4, 0), Hex("52 49 46 46")},
            }));
  EXPECT_EQ(report.writes,
            (std::vector<SizeWrite>{{Field::kDataSize, 40, 4, 0, 1000}, {Field::kRiffSize, 4, 4, 0, 1036}}));
  EXPECT_FALSE(report.repaired);
  EXPECT_FALSE(watch.Written());
  EXPECT_EQ(ReadFile(dir / "f.wav"), zeros);
  EXPECT_EQ(ModificationTime(dir / "f.wav").tv_sec, 1'000'000'000);
}

// Whatever the file does not prove is refused and left as it was: a format
// of zeros without one given, a format that disagrees with the one given,
// bytes that are neither zeros nor a form, zeros that are not the whole
// header, a data id of zeros whose size proves nothing.
TEST_F(RepairCommand, RefusesARebuildThatTheFileDoesNotProve) {
  const Bytes canonical = Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)});
  const Bytes listBefore = Form("RIFF", 4 + 24 + 34 + 1008, {kStereo16, kFfmpegList, Chunk("data", kSound)});
  WriteFile(dir / "good.wav", Form("RIFF", 536, {kStereo16, Chunk("data", Pattern(500))}));
  WriteFile(dir / "good24.wav", Form("RIFF", 4 + 48 + 12 + 8 + 60, {kExtensible24, kFact, Chunk("data", Pattern(60))}));
  WriteFile(dir / "text.txt", Bytes(100, 'a'));
  const RepairOptions like{.like = PathOf("good.wav")};
  const std::string nameTheFormat =
      "--like GOOD.wav, or --channels, --rate and --bits, give the format to rebuild it with";
  const std::string zeroFormat =
      R"(its "fmt " chunk at 12 is all zeros: 0 channels, a sample rate of 0 and a block align of 0, which no )"
      "player can read; " +
      nameTheFormat;
  const struct {
    const char* name;
    Bytes content;
    RepairOptions options;
    std::string why;
  } cases[] = {
      {"zeros.wav",
       Zeroed(canonical, 0, 44),
       {},
       "its first 44 bytes, where the header stands, are all zeros; " + nameTheFormat},
      // Today's repair would call the first right already, and write the
      // sizes of the second.
      {"zero-fmt.wav", Zeroed(canonical, 20, 16), {}, zeroFormat},
      {"zero-fmt-sizes-lost.wav", Zeroed(SizesZeroed(canonical), 20, 16), {}, zeroFormat},
      {"zero-fmt-rf64.wav",
       Zeroed(Form("RF64", 0xFFFF'FFFF, {Ds64(0, 0, 0), kStereo16, Chunk("data", 0xFFFF'FFFF, kSound)}), 56, 16),
       {},
       R"(its "fmt " chunk at 48 is all zeros: 0 channels, a sample rate of 0 and a block align of 0, which no )"
       "player can read; " +
           nameTheFormat},
      {"mono.wav", Form("RIFF", 1036, {kMono8, Chunk("data", kSound)}), like,
       R"(its "fmt " chunk at 12 says 1 channel, and ')" + PathOf("good.wav") + "' 2 channels"},
      {"rate.wav",
       canonical,
       {.format = wav::PcmFormat{2, 48'000, 16}},
       R"(its "fmt " chunk at 12 says 44100 Hz, and the format given 48000 Hz)"},
      {"bad-fmt.wav",
       Zeroed(canonical, 22, 2),
       {.format = kCdFormat},
       R"(its "fmt " chunk at 12 says 0 channels, which no player can read, and is not all zeros that a rebuild )"
       "writes over"},
      {"mp3.wav", Cat({Hex("49 44 33 04 00 00 00 00 00 00 FF FB 90 64"), Pattern(1000)}), like,
       "not a RIFF, RF64 or BW64 WAVE file"},
      {"zip.wav",
       Cat({Hex("50 4B 03 04 14 00 00 00 08 00"), Bytes(40, 0), Pattern(1000)}),
       {.format = kCdFormat},
       "not a RIFF, RF64 or BW64 WAVE file"},
      {"ids-then-sound.wav", Cat({Bytes(12, 0), Pattern(1000)}), like,
       R"(its "RIFF" or "WAVE" id is zeros, and the chunks from 12 do not lead to "fmt " and "data")"},
      {"longer-header.wav", Zeroed(listBefore, 0, 44), like,
       R"(its first 44 bytes are all zeros, but they are not its whole header: a "data" id stands at 70)"},
      {"wide.wav",
       Zeroed(canonical, 0, 44),
       {.like = PathOf("good24.wav")},
       R"(its first 44 bytes are all zeros, which hold a "fmt " chunk of 16 bytes, and ')" + PathOf("good24.wav") +
           "' has one of 40"},
      {"zero-fmt-shorter.wav",
       Zeroed(Form("RIFF", 1038, {kFmt18, Chunk("data", kSound)}), 20, 18),
       {.format = kCdFormat},
       R"(its "fmt " chunk at 12 holds 18 bytes, and the format given 16)"},
      {"unsized-data.wav",
       Zeroed(SizesZeroed(canonical), 36, 4),
       {},
       R"(the chunk of id zeros at 36 has a size of 0, which does not prove it the "data" chunk)"},
      {"missing-sibling.wav",
       Zeroed(canonical, 0, 44),
       {.like = PathOf("missing.wav")},
       "its format cannot come from '" + PathOf("missing.wav") + "': " + SystemText(ENOENT)},
      {"text-sibling.wav",
       Zeroed(canonical, 0, 44),
       {.like = PathOf("text.txt")},
       "its format cannot come from '" + PathOf("text.txt") +
           R"(', which has no whole "fmt " chunk of 16 to 1024 )"
           "bytes"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / c.name, c.content);
    ExpectRefused(c.name, Refusal(c.name, c.why), c.options);
  }
}

// A sparse file whose data passes what a RIFF size holds.
TEST_F(RepairCommand, RefusesARiffWhoseDataNeedsRf64) {
  WriteFile(dir / "big.wav", Form("RIFF", 0, {kStereo16, Chunk("data", 0, {})}));
  fs::resize_file(dir / "big.wav", 44 + 0x1'0000'0000ULL);
  Age("big.wav");
  const RepairReport refused = Repair("big.wav");
  EXPECT_EQ(host.messages,
            std::vector<std::string>{
                Refusal("big.wav", "its 4294967296 bytes of data need RF64, as a RIFF size holds at most 4294967295")});
  EXPECT_FALSE(refused.repaired);
  EXPECT_EQ(ModificationTime(dir / "big.wav").tv_sec, 1'000'000'000);

  // The longest file whose RIFF size fits: its 4,294,967,259 bytes after the
  // header are 1,073,741,814 whole frames of 4 bytes and 3 bytes more.
  fs::resize_file(dir / "big.wav", 0xFFFF'FFFFULL + 8);
  const RepairReport report = Repair("big.wav");
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  EXPECT_TRUE(report.repaired);
  EXPECT_EQ(report.dataSize, 4'294'967'256u);
  EXPECT_EQ(report.riffSize, 4'294'967'292u);

  // Data whose size fits, 4,294,967,280 bytes, and a LIST after it, which the
  // form must cover: 36 + 4,294,967,280 + 22 bytes.
  WriteFile(dir / "list.wav", Form("RIFF", 0, {kStereo16, Chunk("data", 0xFFFF'FFF0, {})}));
  fs::resize_file(dir / "list.wav", 44 + 0xFFFF'FFF0ULL);
  {
    std::ofstream out(dir / "list.wav", std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(kList.data()), static_cast<std::streamsize>(kList.size()));
  }
  Age("list.wav");
  const RepairReport listed = Repair("list.wav");
  EXPECT_EQ(host.messages,
            std::vector<std::string>{Refusal(
                "list.wav", "its RIFF size of 4294967338 needs RF64, as a RIFF size holds at most 4294967295")});
  EXPECT_FALSE(listed.repaired);
  EXPECT_EQ(ModificationTime(dir / "list.wav").tv_sec, 1'000'000'000);
}

// The search for the chunks after data whose size is lost looks only in the
// last MiB of the file, so that its cost does not grow with the file: a LIST
// and a JUNK of 1.5 MiB of zeros after the data start before it, and the
// data runs over them to the end, in whole frames of 4. The 1,573,894 bytes
// after the header are 393,473 frames and 2 bytes that stay outside.
TEST_F(RepairCommand, LooksForChunksAfterTheDataOnlyInTheLastMiB) {
  const Bytes junk = Chunk("JUNK", Bytes(3 << 19, 0));
  WriteFile(dir / "f.wav", Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound), kList, junk}));
  EXPECT_TRUE(Repair("f.wav").repaired);
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  EXPECT_EQ(ReadFile(dir / "f.wav"),
            Form("RIFF", 36 + 1'573'892, {kStereo16, Chunk("data", 1'573'892, kSound), kList, junk}));
}

// What cannot be opened is told as the display tells it: with the system's
// reason, which the command line gives with the path. A FIFO is refused
// without being opened, which would let its waiting writer go on.
TEST_F(RepairCommand, SaysWhyAFileCannotBeOpened) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir / "null");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "gone.wav", dir / "dangling.wav");
  const testing_support::WaitingFifoWriter writer(dir / "fifo");
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"fifo", "Not a regular file"},      {"null", "Not a regular file"},       {"folder", SystemText(EISDIR)},
      {"missing.wav", SystemText(ENOENT)}, {"dangling.wav", SystemText(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repair(c.name);
    ASSERT_EQ(host.kinds, std::vector<commands::MessageKind>{commands::MessageKind::kNoInput});
    EXPECT_EQ(host.reasons.front().message(), c.reason);
    host.kinds.clear();
    host.reasons.clear();
  }
  EXPECT_FALSE(writer.Opened());
}

TEST_F(RepairCommand, LeavesAFileThatMayNotBeWrittenAlone) {
  // Root opens a read-only file for writing all the same.
  if (::geteuid() == 0) return testing_support::ExpectPassesUnprivileged(dir);
  const Bytes wrong = Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)});
  WriteFile(dir / "f.wav", wrong);
  fs::permissions(dir / "f.wav", fs::perms::owner_read);
  ExpectRefused("f.wav", "Cannot open '" + PathOf("f.wav") + "': " + SystemText(EACCES) + '.');
}

// A symbolic link is followed to the file it leads to, which is repaired;
// the link stays a link.
TEST_F(RepairCommand, RepairsTheFileThatALinkLeadsTo) {
  fs::create_directory(dir / "takes");
  WriteFile(dir / "takes" / "1.wav", Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)}));
  fs::create_symlink("takes/1.wav", dir / "latest.wav");
  EXPECT_TRUE(Repair("latest.wav").repaired);
  EXPECT_EQ(ReadFile(dir / "takes" / "1.wav"), Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)}));
  EXPECT_EQ(fs::read_symlink(dir / "latest.wav"), "takes/1.wav");
}

// Another program that changes the file at a step of the writes: what
// became of it is said, the file is never written past its end, and a name
// that leads to another file is never reported repaired. "kept.wav" is a
// second name of the file that was read.
TEST_F(RepairCommand, SaysWhatBecameOfAFileThatChangedWhileItWasRepaired) {
  const Bytes wrong = Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)});
  const Bytes right = Form("RIFF", 1036, {kStereo16, Chunk("data", kSound)});
  const Bytes other = Pattern(50);
  const auto cut = [](const Bytes& bytes, std::ptrdiff_t length) {
    return Bytes(bytes.begin(), bytes.begin() + length);
  };
  using Step = commands::WriteStep;
  const struct {
    const char* what;
    Step step;
    std::function<void()> change;
    std::string why;
    Bytes atTheName;
    Bytes kept;
  } cases[] = {
      {"replaced before it was opened for writing", Step::kOpening,
       [&] {
         WriteFile(dir / "other.wav", other);
         fs::rename(dir / "other.wav", dir / "f.wav");
       },
       "it changed while it was read; nothing was written", other, wrong},
      {"cut to 20 bytes once found to be the file read", Step::kWriting, [&] { fs::resize_file(dir / "f.wav", 20); },
       "it changed while it was repaired (20 bytes long now, not 1044); nothing was written", cut(wrong, 20),
       cut(wrong, 20)},
      {"replaced once found to be the file read", Step::kWriting,
       [&] {
         WriteFile(dir / "other.wav", other);
         fs::rename(dir / "other.wav", dir / "f.wav");
       },
       "it changed while it was repaired (its name leads to another file now, or to none); nothing was written", other,
       wrong},
      {"replaced once written", Step::kSyncing,
       [&] {
         WriteFile(dir / "other.wav", other);
         fs::rename(dir / "other.wav", dir / "f.wav");
       },
       "it changed while it was repaired (its name leads to another file now, or to none); its data size and RIFF "
       "size were written into the file that the name led to before",
       other, right},
      {"cut to 1000 bytes once written", Step::kSyncing, [&] { fs::resize_file(dir / "f.wav", 1000); },
       "it changed while it was repaired (1000 bytes long now, not 1044); its data size and RIFF size were written",
       cut(right, 1000), cut(right, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "kept.wav");
    WriteFile(dir / "f.wav", wrong);
    fs::create_hard_link(dir / "f.wav", dir / "kept.wav");
    host.onStep = [&](Step step) {
      if (step == c.step) c.change();
    };
    const RepairReport report = Repair("f.wav");
    EXPECT_EQ(host.messages, std::vector<std::string>{Refusal("f.wav", c.why)});
    EXPECT_FALSE(report.repaired);
    EXPECT_EQ(ReadFile(dir / "f.wav"), c.atTheName);
    EXPECT_EQ(ReadFile(dir / "kept.wav"), c.kept);
  }
}

// A file removed once it was read frees its inode number, which ext4 gives
// at once to the next new file: a file made anew at the name, of the same
// length, must not pass for the one that was read.
TEST_F(RepairCommand, AFileMadeAnewAtTheNameIsNotTheOneRead) {
  const Bytes wrong = Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)});
  const Bytes other = Pattern(wrong.size());
  WriteFile(dir / "f.wav", wrong);
  host.onStep = [&](commands::WriteStep step) {
    if (step != commands::WriteStep::kOpening) return;
    fs::remove(dir / "f.wav");
    WriteFile(dir / "f.wav", other);
  };
  const RepairReport report = Repair("f.wav");
  EXPECT_EQ(host.messages,
            std::vector<std::string>{Refusal("f.wav", "it changed while it was read; nothing was written")});
  EXPECT_FALSE(report.repaired);
  EXPECT_EQ(ReadFile(dir / "f.wav"), other);
}

// A file size limit of 4 bytes refuses the first write, at offset 40, with
// EFBIG once the signal that the limit raises is ignored.
TEST_F(RepairCommand, SaysWhyAWriteFailed) {
  const Bytes wrong = Form("RIFF", 0, {kStereo16, Chunk("data", 0, kSound)});
  WriteFile(dir / "f.wav", wrong);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 4;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const RepairReport report = Repair("f.wav");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"Cannot write '" + PathOf("f.wav") + "': " + SystemText(EFBIG) + '.'});
  EXPECT_FALSE(report.repaired);
  EXPECT_EQ(ReadFile(dir / "f.wav"), wrong);
}

// The repair says it is done only once its writes have reached the device:
// no page of the file is left dirty or under write-back.
TEST_F(RepairCommand, SaysRepairedOnlyWhenTheSizesAreOnTheDevice) {
  struct statfs where {};
  ASSERT_EQ(::statfs(dir.String().c_str(), &where), 0);
  if (where.f_type == TMPFS_MAGIC) GTEST_SKIP() << "memory has no device to reach";
  WriteFile(dir / "f.wav", Form("RIFF", 0, {kStereo16, Chunk("data", 0, Pattern(3 << 20))}));
  ASSERT_EQ(::system(("sync '" + PathOf("f.wav") + "'").c_str()), 0);
  ASSERT_TRUE(Repair("f.wav").repaired);
  testing_support::UnwrittenPages pages;
  if (!testing_support::AskUnwrittenPages(dir / "f.wav", pages)) {
    GTEST_SKIP() << "this kernel cannot tell which pages are unwritten";
  }
  EXPECT_EQ(pages.dirty, 0u);
  EXPECT_EQ(pages.writeback, 0u);
}

TEST(RepairReport, PrintsEachFieldWithItsOffset) {
  RepairReport repaired;
  repaired.repaired = true;
  repaired.writes = {{Field::kDataSize, 40, 4, 0xFFFF'FFFF, 956}, {Field::kRiffSize, 4, 4, 0, 992}};
  repaired.dataOffset = 36;
  repaired.dataSize = 956;
  repaired.riffSize = 992;
  EXPECT_EQ(cli::RepairLine("a\nb.wav", repaired, false),
            R"(Repaired 'a\nb.wav': data size 4294967295 -> 956 at 40, RIFF size 0 -> 992 at 4)");
  EXPECT_EQ(cli::RepairJson("a\nb.wav", repaired, false),
            R"({"file": "a\nb.wav", "ok": true, "repaired": true, "dryRun": false, "rebuilt": [], "writes": [)"
            R"({"field": "dataSize", "offset": 40, "old": 4294967295, "new": 956}, )"
            R"({"field": "riffSize", "offset": 4, "old": 0, "new": 992}], )"
            R"("data": {"offset": 36, "size": 956}, "riffSize": 992})");

  RepairReport planned = repaired;
  planned.repaired = false;
  planned.writes = {{Field::kDs64DataSize, 28, 8, 0, 956}};
  EXPECT_EQ(cli::RepairLine("p.wav", planned, true), R"(Would repair 'p.wav': ds64 data size 0 -> 956 at 28)");
  // Names are quoted as a failure quotes them, so that a quote in one
  // cannot end it early.
  EXPECT_EQ(cli::RepairLine("say \"hi\".wav", planned, true),
            R"(Would repair 'say "hi".wav': ds64 data size 0 -> 956 at 28)");
  EXPECT_EQ(cli::RepairLine("it's.wav", planned, true), R"(Would repair "it's.wav": ds64 data size 0 -> 956 at 28)");

  // Rebuilt fields come first, in hexadecimal, as the file holds them.
  RepairReport rebuilt = repaired;
  rebuilt.repaired = false;
  rebuilt.rebuilt = {{commands::HeaderWrite::Field::kDataId, 36, Bytes(4, 0), Hex("64 61 74 61")},
                     {commands::HeaderWrite::Field::kFormId, 0, Bytes(4, 0), Hex("52 49 46 46")}};
  rebuilt.writes.resize(1);
  EXPECT_EQ(cli::RepairLine("z.wav", rebuilt, true),
            R"(Would repair 'z.wav': data id 00000000 -> 64617461 at 36, form id 00000000 -> 52494646 at 0, )"
            "data size 4294967295 -> 956 at 40");
  EXPECT_EQ(cli::RepairJson("z.wav", rebuilt, true),
            R"({"file": "z.wav", "ok": true, "repaired": false, "dryRun": true, "rebuilt": [)"
            R"({"field": "dataId", "offset": 36, "old": "00000000", "new": "64617461"}, )"
            R"({"field": "formId", "offset": 0, "old": "00000000", "new": "52494646"}], "writes": [)"
            R"({"field": "dataSize", "offset": 40, "old": 4294967295, "new": 956}], )"
            R"("data": {"offset": 36, "size": 956}, "riffSize": 992})");

  RepairReport right = repaired;
  right.repaired = false;
  right.writes.clear();
  EXPECT_EQ(cli::RepairLine("r.wav", right, false), R"('r.wav' is right already: data size 956 at 36, RIFF size 992)");
  EXPECT_EQ(cli::RepairJson("r.wav", right, false),
            R"({"file": "r.wav", "ok": true, "repaired": false, "dryRun": false, "rebuilt": [], "writes": [], )"
            R"("data": {"offset": 36, "size": 956}, "riffSize": 992})");

  EXPECT_EQ(cli::RepairFailedJson("\xE9.wav", "cannot repair '\xE9.wav': no \"data\" chunk"),
            "{\"file\": [233, 46, 119, 97, 118], \"ok\": false, \"repaired\": false, "
            "\"error\": \"cannot repair '\xef\xbf\xbd.wav': no \\\"data\\\" chunk\"}");
}

}  // namespace
