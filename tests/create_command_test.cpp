#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/command_fixture.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

class CreateCommand : public testing_support::CommandTest {
 protected:
  // Runs create on a fresh input of `content` and returns the output's bytes.
  Bytes CreateFrom(const std::string& name, const Bytes& content) {
    WriteFile(dir / name, content);
    Create(name);
    EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement(name), "done!"}));
    EXPECT_EQ(ReadFile(dir / name), content) << "the input must stay as it was";
    return ReadFile(OutputOf(name));
  }

  void ExpectFailedWithout(const std::string& name, const std::string& part) {
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back(), "done!");
    EXPECT_NE(host.messages.back().find(part), std::string::npos) << host.messages.back();
    EXPECT_FALSE(fs::exists(fs::symlink_status(OutputOf(name))) &&
                 fs::is_regular_file(fs::symlink_status(OutputOf(name))))
        << "an incomplete output was left behind";
  }
};

TEST_F(CreateCommand, AnEmptyInputGivesTheBareHeader) {
  const Bytes output = CreateFrom("empty.bin", {});
  EXPECT_EQ(output, Hex("52 49 46 46 24 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 "
                        "44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 00 00 00 00"));
  EXPECT_EQ(sizes, (commands::SizeFields{"0", "36", "0"}));
  EXPECT_EQ(fields.TCS, "36");
  EXPECT_EQ(fields.TS, "0");
}

TEST_F(CreateCommand, PutsTheHeaderInFrontOfEveryByte) {
  for (std::size_t length : {1u, 1000u, 3u << 20}) {
    host.messages.clear();
    const std::string name = "in-" + std::to_string(length) + ".bin";
    const Bytes input = Pattern(length);
    const Bytes output = CreateFrom(name, input);
    ASSERT_EQ(output.size(), length + 44);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin() + 44)) << length;
    const auto decoded = wav::DecodeHeader([&] {
      wav::HeaderImage image{};
      std::copy_n(output.begin(), 44, image.begin());
      return image;
    }());
    EXPECT_EQ(decoded, shared);
    EXPECT_EQ(decoded.ChunkSize, static_cast<std::int32_t>(length + 36));
    EXPECT_EQ(decoded.Subchunk2Size, static_cast<std::int32_t>(length));
    EXPECT_EQ(sizes,
              (commands::SizeFields{std::to_string(length), std::to_string(length + 36), std::to_string(length)}));
  }
}

TEST_F(CreateCommand, AThousandBytesGiveTheSizesAtTheirOffsets) {
  const Bytes output = CreateFrom("a.bin", Pattern(1000));
  EXPECT_EQ(Bytes(output.begin() + 4, output.begin() + 8), Hex("0C 04 00 00"));
  EXPECT_EQ(Bytes(output.begin() + 40, output.begin() + 44), Hex("E8 03 00 00"));
  EXPECT_EQ(host.messages.front(), "Will create header &  make a .WAV for a.bin");
}

TEST_F(CreateCommand, FillsTheFieldsWithThePicturedValues) {
  CreateFrom("song.raw", Pattern(965312));
  EXPECT_EQ(fields, (wav::HeaderFieldSet{"RIFF", "965348", "WAVE", "fmt ", "16", "1", "2", "44100", "176400", "4", "16",
                                         "data", "965312"}));
  EXPECT_EQ(sizes.Text2, "965348");
  EXPECT_TRUE(fs::exists(dir / "WAV-HEADER-PLUS-song.raw.WAV"));
}

TEST_F(CreateCommand, KeepsTheWholeNameAndAddsCapitalWav) {
  CreateFrom("a.wav", Pattern(10));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-a.wav.WAV", "a.wav"}));
}

TEST_F(CreateCommand, ShowsTheFilledFieldsWhileTheHeaderIsOnDisk) {
  WriteFile(dir / "x.bin", Pattern(5000));
  host.onRepaint = [&] {
    EXPECT_EQ(fields.TS, "5000");
    EXPECT_EQ(ReadFile(OutputOf("x.bin")).size(), 44u) << "the repaint comes right after the header";
  };
  Create("x.bin");
  EXPECT_EQ(host.repaints, 1);
}

TEST_F(CreateCommand, ReplacesALongerOldOutputAndRepeatsExactly) {
  WriteFile(OutputOf("x.bin"), Pattern(100000));
  const Bytes first = CreateFrom("x.bin", Pattern(100));
  host.messages.clear();
  const Bytes second = CreateFrom("x.bin", Pattern(100));
  EXPECT_EQ(first.size(), 144u);
  EXPECT_EQ(first, second);
}

TEST_F(CreateCommand, RunOnItsOwnOutputHeadsItAgain) {
  const Bytes once = CreateFrom("x.bin", Pattern(300));
  host.messages.clear();
  const Bytes twice = CreateFrom("WAV-HEADER-PLUS-x.bin.WAV", once);
  EXPECT_TRUE(fs::exists(dir / "WAV-HEADER-PLUS-WAV-HEADER-PLUS-x.bin.WAV.WAV"));
  EXPECT_EQ(Bytes(twice.begin() + 44, twice.end()), once);
  EXPECT_EQ(fields.TS, "344");
}

TEST_F(CreateCommand, TextsTypedBeforeHandDoNotReachTheOutput) {
  fields.TCH = "7";
  fields.TR = "not a number";
  const Bytes output = CreateFrom("x.bin", {});
  EXPECT_EQ(Bytes(output.begin() + 22, output.begin() + 28), Hex("02 00 44 AC 00 00"));
}

TEST_F(CreateCommand, AnInputThatCannotBeOpenedChangesNothing) {
  fs::create_directory(dir / "sub");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  for (const std::string name : {"", "missing.bin", "sub", "fifo", "zero"}) {
    host.messages.clear();
    Create(name);  // must return at once, neither waiting on the FIFO nor copying the device forever
    EXPECT_EQ(host.messages, (std::vector<std::string>{"No input file selected!"})) << '"' << name << '"';
    ExpectNothingChanged();
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fifo", "sub", "zero"})) << '"' << name << '"';
  }
}

TEST_F(CreateCommand, RefusesAnInputTooLongForTheHeader) {
  WriteFile(dir / "big.bin", {});
  fs::resize_file(dir / "big.bin", commands::kMaxInputLength + 1);  // sparse
  Create("big.bin");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("2147483611"), std::string::npos) << host.messages[0];
  EXPECT_NE(host.messages[0].find("2147483612"), std::string::npos) << host.messages[0];
  ExpectNothingChanged();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.bin"}));
}

TEST_F(CreateCommand, SaysWhyTheOutputCannotBeCreated) {
  WriteFile(dir / "in.bin", Pattern(50));
  fs::create_directory(OutputOf("in.bin"));
  const std::string longName(240, 'n');  // fits a name, but not with the output's 20 more characters
  WriteFile(dir / longName, Pattern(50));
  struct Case {
    std::string name;
    std::string reason;
  };
  for (const Case& c : {Case{"in.bin", "Is a directory"}, Case{longName, "File name too long"}}) {
    host.messages.clear();
    Create(c.name);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], "Cannot create \"" + OutputOf(c.name).string() + "\": " + c.reason);
    EXPECT_EQ(ReadFile(dir / c.name), Pattern(50));
  }
  EXPECT_TRUE(fs::is_directory(OutputOf("in.bin")));
}

TEST_F(CreateCommand, SaysWhyTheOutputCannotBeCreatedInAReadOnlyDirectory) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only directory";
  WriteFile(dir / "in.bin", Pattern(50));
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
  Create("in.bin");
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_NE(host.messages[1].find("Permission denied"), std::string::npos) << host.messages[1];
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.bin"}));
}

TEST_F(CreateCommand, AFullDiskEndsInAMessageAndSparesTheDevice) {
  WriteFile(dir / "in.bin", Pattern(5000));
  fs::create_symlink("/dev/full", OutputOf("in.bin"));
  Create("in.bin");
  ExpectFailedWithout("in.bin", "No space left on device");
  EXPECT_NE(host.messages.back().find(OutputOf("in.bin").string()), std::string::npos);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(ReadFile(dir / "in.bin"), Pattern(5000));
}

TEST_F(CreateCommand, AFileSizeLimitRemovesTheIncompleteOutput) {
  WriteFile(dir / "in.bin", Pattern(1 << 20));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 64 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Create("in.bin");  // the limit's signal would kill the test process if it were not ignored
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ExpectFailedWithout("in.bin", "File too large");
  EXPECT_NE(host.messages.back().find("was removed"), std::string::npos) << host.messages.back();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.bin"}));
}

TEST_F(CreateCommand, AFailedReadRemovesTheIncompleteOutput) {
  // The process's own memory file reports a length of 0 and fails every read at offset 0.
  fs::create_symlink("/proc/self/mem", dir / "mem");
  Create("mem");
  ExpectFailedWithout("mem", "Input/output error");
  EXPECT_NE(host.messages.back().find("Cannot read \"" + (dir / "mem").string() + "\""), std::string::npos)
      << host.messages.back();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"mem"}));
}

TEST_F(CreateCommand, NeverWritesOverItsOwnInput) {
  const Bytes input = Pattern(2000);
  WriteFile(dir / "in.bin", input);
  fs::create_symlink("in.bin", OutputOf("in.bin"));
  WriteFile(dir / "hard.bin", input);
  fs::create_hard_link(dir / "hard.bin", OutputOf("hard.bin"));
  for (const std::string name : {"in.bin", "hard.bin"}) {
    host.messages.clear();
    Create(name);
    ASSERT_EQ(host.messages.size(), 2u) << name;
    EXPECT_NE(host.messages[1].find("are the same file"), std::string::npos) << host.messages[1];
    EXPECT_EQ(ReadFile(dir / name), input) << name;
  }
}

}  // namespace
