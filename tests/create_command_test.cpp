// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/magic.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "commands/exact_copy.h"
#include "commands/output_file.h"
#include "tests/command_fixture.h"
#include "wav/rf64_header.h"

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

// The header that create writes for an input of the row's length: the fixed
// PCM values around the two sizes, RIFF chunk (bytes 4 to 7) and data (40 to 43).
struct SizeCase {
  std::size_t length;
  std::string lengthText;
  std::string chunkText;
  std::string chunkHex;
  std::string dataHex;
};

TEST_F(CreateCommand, PutsTheHeaderInFrontOfEveryByte) {
  const SizeCase cases[] = {
      {0, "0", "36", "24 00 00 00", "00 00 00 00"},
      {1, "1", "37", "25 00 00 00", "01 00 00 00"},
      {1000, "1000", "1036", "0C 04 00 00", "E8 03 00 00"},
      {965312, "965312", "965348", "E4 BA 0E 00", "C0 BA 0E 00"},
      {3u << 20, "3145728", "3145764", "24 00 30 00", "00 00 30 00"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.length);
    host.messages.clear();
    const std::string name = "in-" + c.lengthText + ".raw";
    const Bytes input = Pattern(c.length);
    const Bytes output = CreateFrom(name, input);
    EXPECT_EQ(host.messages.front(), "Will create header &  make a .WAV for " + name);
    EXPECT_TRUE(fs::exists(dir / ("WAV-HEADER-PLUS-" + name + ".WAV")));
    ASSERT_EQ(output.size(), c.length + 44);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 44),
              Hex("52 49 46 46 " + c.chunkHex + " 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 " +
                  "44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 " + c.dataHex));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin() + 44));
    const auto decoded = wav::DecodeHeader([&] {
      wav::HeaderImage image{};
      std::copy_n(output.begin(), 44, image.begin());
      return image;
    }());
    EXPECT_EQ(decoded, shared);
    EXPECT_EQ(sizes, (commands::SizeFields{c.lengthText, c.chunkText, c.lengthText}));
    EXPECT_EQ(fields, (wav::HeaderFieldSet{"RIFF", c.chunkText, "WAVE", "fmt ", "16", "1", "2", "44100", "176400", "4",
                                           "16", "data", c.lengthText}));
  }
}

TEST_F(CreateCommand, WritesTheFormatItIsGiven) {
  struct Case {
    wav::PcmFormat format;
    std::string fmtHex;  // bytes 20 to 35: format, channels, rate, byte rate, block align, bits
  };
  const Case cases[] = {
      {{1, 48'000, 24}, "01 00 01 00 80 BB 00 00 80 32 02 00 03 00 18 00"},
      {{1, 8'000, 8}, "01 00 01 00 40 1F 00 00 40 1F 00 00 01 00 08 00"},
      {{6, 96'000, 32}, "01 00 06 00 00 77 01 00 00 28 23 00 18 00 20 00"},
  };
  WriteFile(dir / "in.raw", Pattern(1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmtHex);
    host.messages.clear();
    commands::CreateOptions options;
    options.format = c.format;
    CreateInto(dir.String(), "in.raw", fields, sizes, shared, host, options);
    ASSERT_EQ(host.messages.back(), "done!");
    const Bytes output = ReadFile(OutputOf("in.raw"));
    ASSERT_EQ(output.size(), 1044u);
    EXPECT_EQ(Bytes(output.begin() + 20, output.begin() + 36), Hex(c.fmtHex));
    EXPECT_EQ(Bytes(output.begin() + 4, output.begin() + 8), Hex("0C 04 00 00"));
    EXPECT_EQ(Bytes(output.begin() + 40, output.begin() + 44), Hex("E8 03 00 00"));
  }
}

TEST_F(CreateCommand, KeepsTheWholeNameAndAddsCapitalWav) {
  CreateFrom("a.wav", Pattern(10));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-a.wav.WAV", "a.wav"}));
}

TEST_F(CreateCommand, ShowsTheFilledFieldsOnceTheHeaderIsWritten) {
  WriteFile(dir / "x.bin", Pattern(5000));
  host.onRepaint = [&] {
    ASSERT_TRUE(host.found.fields && host.found.sizes && host.found.header);
    EXPECT_EQ(host.found.fields->TS, "5000");
    EXPECT_EQ(host.found.sizes->fileLength, "5000");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"x.bin"})) << "the output's name is taken only at the end";
  };
  Create("x.bin");
  EXPECT_EQ(host.repaints, 1);
  EXPECT_EQ(host.messages.back(), "done!");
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

TEST_F(CreateCommand, AcceptsTheLongestInputAHeaderCarries) {
  WriteFile(dir / "big.bin", {});
  fs::resize_file(dir / "big.bin", commands::kMaxInputLength);         // sparse
  host.onProgress = [](std::int64_t, std::int64_t) { return false; };  // no need to copy 2 GB
  Create("big.bin");
  EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("big.bin"), commands::kCreateCancelledMessage}));
  EXPECT_EQ(fields.TCS, "2147483647");
  EXPECT_EQ(fields.TS, "2147483611");
  EXPECT_EQ(sizes.correctChunkSize, "2147483647");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.bin"}));
}

// The command line's limit: the 44-byte header up to the sizes' own 32 bits,
// read unsigned, and RF64 beyond.
commands::CreateOptions CommandLineOptions() {
  commands::CreateOptions options;
  options.longestRiffInput = wav::kMaxRiffDataSize;
  options.rf64Beyond = true;
  return options;
}

// Past the window's limit the sizes keep their 32 bits, which the fields
// show as the window's signed numbers, up to a RIFF size of 0xFFFFFFFF.
// Each input is sparse, and the copy stops at its first report.
TEST_F(CreateCommand, OnTheCommandLineTheSizesReadUnsignedUpToTheirLimit) {
  const struct {
    std::int64_t length;
    std::string chunkText;
    std::string dataText;
    std::string riffHex;  // bytes 0 to 7 of the header
    std::string dataHex;  // bytes 36 to 43
  } cases[] = {
      {2'147'483'611, "2147483647", "2147483611", "52 49 46 46 FF FF FF 7F", "64 61 74 61 DB FF FF 7F"},
      {2'147'483'612, "-2147483648", "2147483612", "52 49 46 46 00 00 00 80", "64 61 74 61 DC FF FF 7F"},
      {std::int64_t{3} << 30, "-1073741788", "-1073741824", "52 49 46 46 24 00 00 C0", "64 61 74 61 00 00 00 C0"},
      {4'294'967'259, "-1", "-37", "52 49 46 46 FF FF FF FF", "64 61 74 61 DB FF FF FF"},
      // One byte more is RF64, whose 32-bit sizes say "in ds64".
      {4'294'967'260, "-1", "-1", "52 46 36 34 FF FF FF FF", "64 61 74 61 FF FF FF FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    host = {};
    WriteFile(dir / "big.bin", {});
    fs::resize_file(dir / "big.bin", static_cast<std::uintmax_t>(c.length));
    host.onProgress = [](std::int64_t, std::int64_t) { return false; };
    CreateInto(dir.String(), "big.bin", fields, sizes, shared, host, CommandLineOptions());
    EXPECT_EQ(host.messages.back(), commands::kCreateCancelledMessage);
    EXPECT_EQ(fields.TCS, c.chunkText);
    EXPECT_EQ(fields.TS, c.dataText);
    EXPECT_EQ(sizes.correctDataSize, wav::DecimalText(c.length));
    const wav::HeaderImage image = wav::EncodeHeader(shared);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), Hex(c.riffHex));
    EXPECT_EQ(Bytes(image.begin() + 36, image.end()), Hex(c.dataHex));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.bin"}));
  }
}

// Past the limit that the host sets, the output is RF64 (here past 1,000
// bytes, so that the whole file can be compared): the 32-bit fields say
// 0xFFFFFFFF, and the ds64 chunk gives the RIFF size, the data's and its
// frames.
TEST_F(CreateCommand, PastTheHostsLimitTheOutputIsRf64) {
  commands::CreateOptions options = CommandLineOptions();
  options.longestRiffInput = 1000;
  const std::string fmtAndData = "66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 ";
  const struct {
    std::size_t length;
    std::string headerHex;
    std::string chunkSize;
  } cases[] = {
      {1000, "52 49 46 46 0C 04 00 00 57 41 56 45 " + fmtAndData + "E8 03 00 00", "1036"},
      // 1,074 = 1,002 + 72; 250 whole frames of 4 bytes.
      {1002,
       "52 46 36 34 FF FF FF FF 57 41 56 45 64 73 36 34 1C 00 00 00 32 04 00 00 00 00 00 00 "
       "EA 03 00 00 00 00 00 00 FA 00 00 00 00 00 00 00 00 00 00 00 " +
           fmtAndData + "FF FF FF FF",
       "1074"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    host = {};
    const Bytes input = Pattern(c.length);
    WriteFile(dir / "in.raw", input);
    CreateInto(dir.String(), "in.raw", fields, sizes, shared, host, options);
    const Bytes header = Hex(c.headerHex);
    const Bytes output = ReadFile(OutputOf("in.raw"));
    ASSERT_EQ(output.size(), header.size() + c.length);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.end() - static_cast<std::ptrdiff_t>(c.length)));
    EXPECT_EQ(sizes.correctChunkSize, c.chunkSize);
    EXPECT_EQ(host.messages.back(), "done!");
  }
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{Announcement("in.raw"),
                                      "'in.raw' is longer than the 1000 bytes of sound that a RIFF header counts: "
                                      "the output is RF64, whose ds64 chunk holds the sizes.",
                                      "done!"}));
  EXPECT_EQ(fields, (wav::HeaderFieldSet{"RF64", "-1", "WAVE", "fmt ", "16", "1", "2", "44100", "176400", "4", "16",
                                         "data", "-1"}));
}

// A stream's header goes out before its length is known: into a file it is
// written again once the stream has ended, and a stream past the limit is
// made RF64 there, its sound moved up by the ds64 chunk, or, where the host
// allows no RF64, fails and leaves nothing. A descriptor keeps 0xFFFFFFFF
// and takes a stream of any length.
TEST_F(CreateCommand, AStreamPastTheHostsLimitIsMadeRf64InAFileOfItsOwn) {
  const std::string fmtAndData = "66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00 64 61 74 61 ";
  const std::string rf64 = "52 46 36 34 FF FF FF FF 57 41 56 45 64 73 36 34 1C 00 00 00 ";
  const struct {
    std::size_t length;
    bool intoDescriptor;
    bool rf64Beyond;
    std::string headerHex;
    std::string failure;
  } cases[] = {
      {1000, false, true, "52 49 46 46 0C 04 00 00 57 41 56 45 " + fmtAndData + "E8 03 00 00", ""},
      // The same header as a create of a file of 1,002 bytes.
      {1002, false, true,
       rf64 + "32 04 00 00 00 00 00 00 EA 03 00 00 00 00 00 00 FA 00 00 00 00 00 00 00 00 00 00 00 " + fmtAndData +
           "FF FF FF FF",
       ""},
      // More than the pipe holds, and more than one block to move.
      {(3 << 20) + 8, false, true,
       rf64 + "50 00 30 00 00 00 00 00 08 00 30 00 00 00 00 00 02 00 0C 00 00 00 00 00 00 00 00 00 " + fmtAndData +
           "FF FF FF FF",
       ""},
      {1001, false, false, "",
       "Cannot copy '/proc/self/fd/N': it holds more than the 1000 bytes of sound that a WAV header can carry; the "
       "incomplete output was removed."},
      {1001, true, true, "52 49 46 46 FF FF FF FF 57 41 56 45 " + fmtAndData + "FF FF FF FF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.intoDescriptor ? " into a descriptor" : "") +
                 (c.rf64Beyond ? "" : " without RF64"));
    host = {};
    fs::remove(dir / "out.wav");
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    const Bytes input = Pattern(c.length);
    std::thread writer([&] {
      for (std::size_t at = 0; at < input.size();) {
        const ssize_t put = ::write(ends[1], input.data() + at, input.size() - at);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      ::close(ends[1]);
    });
    commands::CreateOptions options = CommandLineOptions();
    options.longestRiffInput = 1000;
    options.rf64Beyond = c.rf64Beyond;
    options.readStreams = true;
    options.outputDirectory = dir.String();
    options.outputName = "out.wav";
    const int descriptor = c.intoDescriptor ? ::open((dir / "out.wav").c_str(), O_WRONLY | O_CREAT, 0600) : -1;
    options.outputDescriptor = descriptor;
    options.outputShown = "standard output";
    const std::string name = std::to_string(ends[0]);
    CreateInto("/proc/self/fd", name, fields, sizes, shared, host, options);
    writer.join();
    ::close(ends[0]);
    if (descriptor >= 0) ::close(descriptor);
    if (!c.failure.empty()) {
      std::string failure = c.failure;
      failure.replace(failure.find('N'), 1, name);
      EXPECT_EQ(host.messages.back(), failure);
      EXPECT_EQ(dir.Names(), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(host.messages.back(), "done!");
    const Bytes header = Hex(c.headerHex);
    const Bytes output = ReadFile(dir / "out.wav");
    ASSERT_EQ(output.size(), header.size() + c.length);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin() + static_cast<std::ptrdiff_t>(header.size())));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"});
  }
}

// Float gets sox's header of 58 bytes, whose RIFF size counts 14 bytes more
// than PCM's, so that its limit lies 14 bytes lower: past it, the RF64 form
// of 94 bytes, the fact's count in ds64. From a stream, the fact says 0
// frames until the stream has ended, and is written once known in a file of
// the run's own, which an RF64 stream's sound moves up in.
TEST_F(CreateCommand, FloatHasSoxsHeaderAndIsRf64PastItsOwnLimit) {
  // Mono at 48,000 Hz: 4 bytes a frame.
  const wav::PcmFormat mono{1, 48'000, 32, wav::SampleCoding::kFloat};
  const std::string fmt =
      "66 6D 74 20 12 00 00 00 03 00 01 00 80 BB 00 00 00 EE 02 00 04 00 20 00 00 00 66 61 63 74 04 00 00 00 ";
  // 986 bytes: RIFF size 1,036, 246 whole frames.
  const std::string riff = "52 49 46 46 0C 04 00 00 57 41 56 45 " + fmt + "F6 00 00 00 64 61 74 61 DA 03 00 00";
  // 987 bytes: RIFF size 987 + 86, 246 frames.
  const std::string rf64 =
      "52 46 36 34 FF FF FF FF 57 41 56 45 64 73 36 34 1C 00 00 00 31 04 00 00 00 00 00 00 DB 03 00 00 00 00 00 00 "
      "F6 00 00 00 00 00 00 00 00 00 00 00 " +
      fmt + "FF FF FF FF 64 61 74 61 FF FF FF FF";
  const std::string unknown = "52 49 46 46 FF FF FF FF 57 41 56 45 " + fmt + "00 00 00 00 64 61 74 61 FF FF FF FF";
  const struct {
    std::size_t length;
    bool stream;
    bool intoDescriptor;
    std::string headerHex;
  } cases[] = {
      {986, false, false, riff}, {987, false, false, rf64},  {986, true, false, riff},
      {987, true, false, rf64},  {987, true, true, unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.stream ? " from a stream" : "") +
                 (c.intoDescriptor ? " into a descriptor" : ""));
    host = {};
    fs::remove(dir / "out.wav");
    commands::CreateOptions options = CommandLineOptions();
    options.format = mono;
    options.longestRiffInput = 1000;
    options.readStreams = true;
    options.outputDirectory = dir.String();
    options.outputName = "out.wav";
    const int descriptor = c.intoDescriptor ? ::open((dir / "out.wav").c_str(), O_WRONLY | O_CREAT, 0600) : -1;
    options.outputDescriptor = descriptor;
    options.outputShown = "standard output";
    const Bytes input = Pattern(c.length);
    if (c.stream) {
      std::array<int, 2> ends{};
      ASSERT_EQ(::pipe(ends.data()), 0);
      // The whole input fits the pipe.
      ASSERT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
      ::close(ends[1]);
      CreateInto("/proc/self/fd", std::to_string(ends[0]), fields, sizes, shared, host, options);
      ::close(ends[0]);
    } else {
      WriteFile(dir / "in.raw", input);
      CreateInto(dir.String(), "in.raw", fields, sizes, shared, host, options);
    }
    if (descriptor >= 0) ::close(descriptor);
    EXPECT_EQ(host.messages.back(), "done!");
    const Bytes header = Hex(c.headerHex);
    const Bytes output = ReadFile(dir / "out.wav");
    ASSERT_EQ(output.size(), header.size() + c.length);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin() + static_cast<std::ptrdiff_t>(header.size())));
  }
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
    EXPECT_EQ(host.messages[1],
              "Cannot create '" + OutputOf(c.name).string() + "': " + c.reason + "; nothing was written.");
    EXPECT_EQ(ReadFile(dir / c.name), Pattern(50));
  }
  EXPECT_TRUE(fs::is_directory(OutputOf("in.bin")));
}

TEST_F(CreateCommand, SaysWhyTheOutputCannotBeCreatedInAReadOnlyDirectory) {
  // Root may write into a read-only directory.
  if (::geteuid() == 0) return testing_support::ExpectPassesUnprivileged(dir);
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
  // A node of the device that is always full, under the output's own name.
  if (::mknod(OutputOf("in.bin").c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "no device node can be made here";
  }
  Create("in.bin");
  ExpectFailedWithout("in.bin", "No space left on device");
  EXPECT_NE(host.messages.back().find(OutputOf("in.bin").string()), std::string::npos);
  EXPECT_TRUE(fs::is_character_file(OutputOf("in.bin")));
  EXPECT_EQ(ReadFile(dir / "in.bin"), Pattern(5000));
}

TEST_F(CreateCommand, AFileSizeLimitRemovesTheIncompleteOutput) {
  WriteFile(dir / "in.bin", Pattern(1 << 20));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 64 << 10;
  // As the program does at its start: with the limit's signal ignored, the
  // write fails with EFBIG instead of killing the process.
  const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Create("in.bin");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, signalBefore);
  ExpectFailedWithout("in.bin", "File too large");
  EXPECT_NE(host.messages.back().find("was removed"), std::string::npos) << host.messages.back();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.bin"}));
}

TEST_F(CreateCommand, AFailedReadRemovesTheIncompleteOutput) {
  // The process's own memory file reports a length of 0 and fails every read at offset 0.
  fs::create_symlink("/proc/self/mem", dir / "mem");
  Create("mem");
  ExpectFailedWithout("mem", "Input/output error");
  EXPECT_NE(host.messages.back().find("Cannot read '" + (dir / "mem").string() + "'"), std::string::npos)
      << host.messages.back();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"mem"}));
}

TEST_F(CreateCommand, NeverWritesOverItsOwnInput) {
  const Bytes input = Pattern(2000);
  WriteFile(dir / "hard.bin", input);
  fs::create_hard_link(dir / "hard.bin", OutputOf("hard.bin"));
  Create("hard.bin");
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_NE(host.messages[1].find("it is the input itself"), std::string::npos) << host.messages[1];
  EXPECT_EQ(ReadFile(dir / "hard.bin"), input);
  EXPECT_EQ(fs::hard_link_count(dir / "hard.bin"), 2u) << "the second name is not this run's to remove";
}

// Another file of the folder, the one that a hostile link or swap aims at.
const Bytes kVictim = Pattern(300);

TEST_F(CreateCommand, NeverFollowsALinkAtTheOutputName) {
  WriteFile(dir / "in.bin", Pattern(2000));
  WriteFile(dir / "victim.bin", kVictim);
  const std::vector<fs::path> targets = {dir / "victim.bin", dir / "nowhere.bin", "in.bin", "/dev/full"};
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target);
    host.messages.clear();
    fs::create_symlink(target, OutputOf("in.bin"));
    Create("in.bin");
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{Announcement("in.bin"), "Cannot create '" + OutputOf("in.bin").string() +
                                                                    "': it is a symbolic link; nothing was written."}));
    EXPECT_EQ(fs::read_symlink(OutputOf("in.bin")), target);
    EXPECT_EQ(ReadFile(dir / "victim.bin"), kVictim);
    EXPECT_EQ(ReadFile(dir / "in.bin"), Pattern(2000));
    EXPECT_FALSE(fs::exists(dir / "nowhere.bin")) << "a dangling link's target was created";
    fs::remove(OutputOf("in.bin"));
  }
}

TEST_F(CreateCommand, WhatIsPutAtTheOutputNameMeanwhileIsReplacedWhole) {
  struct Case {
    std::string what;
    std::function<void(const fs::path& output)> put;
  };
  const Case cases[] = {
      {"a link to the input", [&](const fs::path& output) { fs::create_symlink(dir / "in.bin", output); }},
      {"a link to another file", [&](const fs::path& output) { fs::create_symlink(dir / "victim.bin", output); }},
      {"another file", [&](const fs::path& output) { WriteFile(output, kVictim); }},
  };
  WriteFile(dir / "in.bin", Pattern(2000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.clear();
    WriteFile(dir / "victim.bin", kVictim);
    host.onRepaint = [&] { c.put(OutputOf("in.bin")); };
    Create("in.bin");
    EXPECT_EQ(host.messages.back(), "done!");
    EXPECT_FALSE(fs::is_symlink(OutputOf("in.bin")));
    const Bytes output = ReadFile(OutputOf("in.bin"));
    ASSERT_EQ(output.size(), 2044u);
    EXPECT_EQ(Bytes(output.begin() + 44, output.end()), Pattern(2000));
    EXPECT_EQ(ReadFile(dir / "victim.bin"), kVictim) << "nothing is written through a link";
    EXPECT_EQ(ReadFile(dir / "in.bin"), Pattern(2000));
    fs::remove(OutputOf("in.bin"));
  }
}

TEST_F(CreateCommand, AnInputRenamedAwayDuringTheAnnouncementIsNotTheOutput) {
  // An editor keeps the old input under the output's name and writes a new
  // one: the old file is an ordinary earlier output now, and is replaced.
  WriteFile(dir / "in.bin", Pattern(2000));
  host.onMessage = [&](const std::string& prompt) {
    if (prompt != Announcement("in.bin")) return;
    fs::rename(dir / "in.bin", OutputOf("in.bin"));
    WriteFile(dir / "in.bin", Pattern(2000));
  };
  Create("in.bin");
  EXPECT_EQ(host.messages.back(), "done!");
  const Bytes output = ReadFile(OutputOf("in.bin"));
  ASSERT_EQ(output.size(), 2044u);
  EXPECT_EQ(Bytes(output.begin() + 44, output.end()), Pattern(2000));
}

TEST_F(CreateCommand, AnInputGoneDuringTheAnnouncementIsNotTheOutput) {
  // The input's file is freed while the announcement is open, and ext4
  // gives the next new file, the output, the freed inode number: a file
  // that is gone is never taken for the output all the same.
  const Bytes renamed(2000, 0x5A);
  struct Case {
    std::string what;
    std::function<void()> change;  // while the announcement is open
    std::string message;
    const Bytes* copied;  // what follows the output's header, if it was made
  };
  const Case cases[] = {
      {"it is removed", [&] { fs::remove(dir / "in.bin"); }, "No input file selected!", nullptr},
      {"a file is renamed over it",
       [&] {
         WriteFile(dir / "new.bin", renamed);
         fs::rename(dir / "new.bin", dir / "in.bin");
       },
       "done!", &renamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.clear();
    WriteFile(dir / "in.bin", Pattern(2000));
    host.onMessage = [&](const std::string& prompt) {
      if (prompt == Announcement("in.bin")) c.change();
    };
    Create("in.bin");
    EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), c.message}));
    if (c.copied != nullptr) {
      const Bytes output = ReadFile(OutputOf("in.bin"));
      ASSERT_EQ(output.size(), 2044u);
      EXPECT_EQ(Bytes(output.begin() + 44, output.end()), *c.copied);
      fs::remove(OutputOf("in.bin"));
      fs::remove(dir / "in.bin");
    }
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST_F(CreateCommand, AnInputThatBecomesALinkToTheOutputNameIsRefused) {
  // While the announcement is open the input becomes a link to the output
  // name, so that the new output would take the place of the input.
  struct Case {
    std::string what;
    Bytes* old;  // what the output's name holds, if anything
    std::string message;
  };
  Bytes earlier = Pattern(700);
  const std::string sameFile =
      "Cannot write '" + OutputOf("in.bin").string() + "': it is the input itself; the incomplete output was removed.";
  const Case cases[] = {
      {"over an old output", &earlier, sameFile},
      {"to no file", nullptr, "No input file selected!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.clear();
    WriteFile(dir / "in.bin", Pattern(2000));
    if (c.old != nullptr) WriteFile(OutputOf("in.bin"), *c.old);
    host.onMessage = [&](const std::string& prompt) {
      if (prompt != Announcement("in.bin")) return;
      fs::remove(dir / "in.bin");
      fs::create_symlink(OutputOf("in.bin"), dir / "in.bin");
    };
    Create("in.bin");
    EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), c.message}));
    if (c.old != nullptr) {
      EXPECT_EQ(ReadFile(OutputOf("in.bin")), *c.old);
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-in.bin.WAV", "in.bin"}));
      fs::remove(OutputOf("in.bin"));
    } else {
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.bin"}));
    }
    fs::remove(dir / "in.bin");
  }
}

TEST_F(CreateCommand, AnInputThatIsNotItsReportedLengthGivesNoHeader) {
  struct Case {
    std::string what;
    std::function<void()> prepare;  // before the command
    std::function<void()> change;   // while the announcement is open
    std::string told;               // when the change was found
  };
  const fs::path input = dir / "in.bin";
  const auto link = [&](const fs::path& target) { return [&, target] { fs::create_symlink(target, input); }; };
  const auto write = [&] { WriteFile(input, Pattern(3000)); };
  const Case cases[] = {
      // A change before the copy is told as such, with the length it made.
      {"it grows", write, [&] { WriteFile(input, Pattern(3010)); },
       "changed before it was copied: it holds 3010 bytes now, not the 3000 that the header counts; "},
      {"it shrinks", write, [&] { fs::resize_file(input, 1000); }, "changed before it was copied: it holds 1000"},
      {"it is emptied", write, [&] { fs::resize_file(input, 0); }, "changed before it was copied: it holds 0"},
      {"a pseudo file that reports 0 bytes", link("/proc/self/status"), [] {}, "changed while it was copied"},
      {"a pseudo file that reports 4096 bytes", link("/sys/power/state"), [] {}, "changed while it was copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.messages.clear();
    c.prepare();
    if (!fs::exists(input)) continue;  // no such pseudo file on this machine
    host.onMessage = [&](const std::string& prompt) {
      if (prompt == Announcement("in.bin")) c.change();
    };
    Create("in.bin");
    ExpectFailedWithout("in.bin", c.told);
    EXPECT_NE(host.messages.back().find("was removed"), std::string::npos) << host.messages.back();
    fs::remove(input);
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST_F(CreateCommand, SaysDoneOnlyWhenTheDataIsOnTheDevice) {
  struct statfs where {};
  ASSERT_EQ(::statfs(dir.String().c_str(), &where), 0);
  if (where.f_type == TMPFS_MAGIC) GTEST_SKIP() << "memory has no device to reach";
  WriteFile(dir / "in.bin", Pattern(3 << 20));
  testing_support::UnwrittenPages pages;
  bool asked = false;
  host.onMessage = [&](const std::string& prompt) {
    if (prompt == "done!") asked = testing_support::AskUnwrittenPages(OutputOf("in.bin"), pages);
  };
  Create("in.bin");
  ASSERT_EQ(host.messages.back(), "done!");
  if (!asked) GTEST_SKIP() << "this kernel cannot tell which pages are unwritten";
  EXPECT_EQ(pages.dirty, 0u);
  EXPECT_EQ(pages.writeback, 0u);
}

// A disk that takes every write into its cache but fails to write it back,
// as a full thin-provisioned disk does: ext4 on a loop device whose sparse
// backing file lies on a tmpfs too small to hold it. Only root can make one.
class OvercommittedDisk {
 public:
  explicit OvercommittedDisk(const fs::path& where) : backing_(where / "backing"), folder_(where / "disk") {
    if (::geteuid() != 0) return;
    fs::create_directory(backing_);
    fs::create_directory(folder_);
    if (!Run("mount -t tmpfs -o size=8m tmpfs '" + backing_.string() + "'")) return;
    backingMounted_ = true;
    const fs::path image = backing_ / "image";
    if (!Run("truncate -s 64M '" + image.string() + "'")) return;
    if (FILE* losetup = ::popen(("losetup --find --show '" + image.string() + "' 2>/dev/null").c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, losetup) != nullptr) device_ = std::string(line, std::strcspn(line, "\n"));
      ::pclose(losetup);
    }
    if (device_.empty() || !Run("mkfs.ext4 -q -O ^has_journal " + device_)) return;
    ready_ = Run("mount " + device_ + " '" + folder_.string() + "'");
  }
  ~OvercommittedDisk() {
    if (ready_) Run("umount '" + folder_.string() + "'");
    if (!device_.empty()) Run("losetup -d " + device_);
    // The loop device lets go of its image only a moment after the detach
    // returns, so the backing tmpfs is unmounted lazily: it goes as soon as
    // nothing holds it, and no longer shows as mounted meanwhile.
    if (backingMounted_) Run("umount --lazy '" + backing_.string() + "'");
  }
  OvercommittedDisk(const OvercommittedDisk&) = delete;
  OvercommittedDisk& operator=(const OvercommittedDisk&) = delete;

  bool Ready() const { return ready_; }
  const fs::path& Folder() const { return folder_; }
  // The bytes that the backing file may still grow by.
  std::uintmax_t Room() const { return fs::space(backing_).available; }

 private:
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

  fs::path backing_;
  fs::path folder_;
  std::string device_;
  bool backingMounted_ = false;
  bool ready_ = false;
};

TEST_F(CreateCommand, AWriteThatFailsOnlyOnTheDeviceIsAFailedWrite) {
  const OvercommittedDisk disk(dir.Path());
  if (!disk.Ready()) GTEST_SKIP() << "no loop device can be set up here";
  // An input that reaches the device, with less room left than it takes again.
  const auto length = static_cast<std::size_t>(disk.Room() * 2 / 3);
  const fs::path input = disk.Folder() / "in.bin";
  WriteFile(input, Pattern(length));
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int synced = ::fsync(fd);
  ::close(fd);  // before any assertion, so that a failure leaves the disk free to unmount
  ASSERT_EQ(synced, 0);
  ASSERT_LT(disk.Room(), length);

  CreateInto(disk.Folder().string(), "in.bin", fields, sizes, shared, host);
  const fs::path output = disk.Folder() / commands::OutputFileName("in.bin");
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[1].rfind("Cannot write '" + output.string() + "': ", 0), 0u) << host.messages[1];
  EXPECT_NE(host.messages[1].find("was removed"), std::string::npos) << host.messages[1];
  EXPECT_FALSE(fs::exists(output));
}

// A stream's bytes are counted as they come: one byte more than the limit
// ends the copy before it is written, and a stop descriptor that becomes
// readable ends a wait for bytes that do not come.
TEST_F(CreateCommand, AStreamIsCopiedToItsEndWithinItsLimit) {
  const struct {
    std::size_t written;
    std::int64_t limit;
    bool writerStays;
    commands::CopyEnding ending;
    std::int64_t copied;
  } cases[] = {
      {3000, 3000, false, commands::CopyEnding::kComplete, 3000},
      {3000, 2999, false, commands::CopyEnding::kTooLong, 0},
      {0, 10, false, commands::CopyEnding::kComplete, 0},
      {3000, 3000, true, commands::CopyEnding::kStopped, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written + c.limit);
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    const Bytes bytes = Pattern(c.written);
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (!c.writerStays) ::close(ends[1]);
    std::array<int, 2> stop{};
    ASSERT_EQ(::pipe(stop.data()), 0);
    // Readable at once: a copy that waits for more must see it.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    wav::File input;
    wav::FileStatus status;
    ASSERT_FALSE(wav::File::OpenForStreaming("/proc/self/fd/" + std::to_string(ends[0]), input, status));
    WriteFile(dir / "out", {});
    wav::File output;
    wav::FileStatus written;
    ASSERT_FALSE(wav::File::OpenForUpdate((dir / "out").string(), output, written));
    const commands::CopyResult result =
        commands::CopyStream(input, output, 44, c.limit, stop[0], [](std::int64_t) { return true; });
    EXPECT_EQ(result.ending, c.ending);
    EXPECT_EQ(result.copied, c.copied);
    // Nothing before the offset was written; from it on, what was copied.
    const Bytes out = ReadFile(dir / "out");
    EXPECT_EQ(out.size(), c.copied == 0 ? 0 : 44 + static_cast<std::size_t>(c.copied));
    EXPECT_TRUE(out.size() < 44 || std::equal(out.begin() + 44, out.end(), bytes.begin()));
    for (const int fd : {ends[0], stop[0], stop[1]}) ::close(fd);
    if (c.writerStays) ::close(ends[1]);
  }
}

// A FIFO that no writer has opened yet reads as empty, which is not its end:
// the copy waits for a writer, and the stop descriptor ends that wait.
TEST_F(CreateCommand, AStreamWaitsForTheFirstWriterOfAFifoUntilStopped) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  wav::File input;
  wav::FileStatus status;
  ASSERT_FALSE(wav::File::OpenForStreaming((dir / "fifo").string(), input, status));
  std::array<int, 2> stop{};
  ASSERT_EQ(::pipe(stop.data()), 0);
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  WriteFile(dir / "out", {});
  wav::File output;
  wav::FileStatus written;
  ASSERT_FALSE(wav::File::OpenForUpdate((dir / "out").string(), output, written));
  const commands::CopyResult result =
      commands::CopyStream(input, output, 44, 1000, stop[0], [](std::int64_t) { return true; });
  EXPECT_EQ(result.ending, commands::CopyEnding::kStopped);
  EXPECT_EQ(result.copied, 0);
  ::close(stop[0]);
  ::close(stop[1]);
}

TEST_F(CreateCommand, ReportsProgressInStepsUpToTheTotal) {
  constexpr std::int64_t kLength = (9 << 20) + 5;
  const Bytes input = Pattern(kLength);
  const Bytes output = CreateFrom("in.bin", input);
  ASSERT_FALSE(host.progress.empty());
  EXPECT_EQ(host.progress.back(), std::make_pair(kLength, kLength));
  std::int64_t before = 0;
  for (const auto& [copied, total] : host.progress) {
    EXPECT_EQ(total, kLength);
    EXPECT_GT(copied, before);
    EXPECT_LE(copied - before, 4 << 20) << "a step of more than 4 MiB";
    before = copied;
  }
  EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin() + 44));
}

TEST_F(CreateCommand, StopsAtTheFirstReportWhenAskedAndRemovesTheOutput) {
  for (const std::int64_t length : {std::int64_t{1000}, std::int64_t{9} << 20}) {
    SCOPED_TRACE(length);
    host.messages.clear();
    host.progress.clear();
    WriteFile(dir / "in.bin", Pattern(length));
    host.onProgress = [](std::int64_t, std::int64_t) { return false; };
    Create("in.bin");
    EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), commands::kCreateCancelledMessage}));
    EXPECT_EQ(host.progress.size(), 1u) << "reports after the stop";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.bin"}));
    EXPECT_EQ(ReadFile(dir / "in.bin"), Pattern(length));
  }
}

// The output's name holds the old output or nothing until the new one is
// complete and on the device, however the run ends and whatever runs beside it.
class OutputName : public CreateCommand {
 protected:
  static constexpr std::int64_t kLength = (9 << 20) + 5;  // long enough for reports mid-copy

  // Runs another create of in.bin, as a second window or command line would.
  void CreateBeside(testing_support::RecordingHost& other) {
    wav::HeaderFieldSet otherFields;
    commands::SizeFields otherSizes;
    wav::WavHeader otherShared;
    CreateInto(dir.String(), "in.bin", otherFields, otherSizes, otherShared, other);
  }

  // Whether the output holds a header and then exactly `data`.
  static bool HoldsHeaderAnd(const fs::path& output, const Bytes& data) {
    const Bytes bytes = ReadFile(output);
    return bytes.size() == data.size() + 44 && std::equal(data.begin(), data.end(), bytes.begin() + 44);
  }
};

TEST_F(OutputName, TwoRunsAtOnceEachEndWithAWholeOutputAndTheLastWins) {
  const Bytes first = Pattern(kLength);
  const Bytes second(first.rbegin(), first.rend());
  WriteFile(dir / "in.bin", first);
  testing_support::RecordingHost other;
  bool otherWhole = false;
  host.onProgress = [&](std::int64_t, std::int64_t) {
    if (!other.messages.empty()) return true;
    // Mid-copy, a new file of the same length takes the input's name and
    // another run heads it.
    WriteFile(dir / "in.new", second);
    fs::rename(dir / "in.new", dir / "in.bin");
    CreateBeside(other);
    otherWhole = HoldsHeaderAnd(OutputOf("in.bin"), second);
    return true;
  };
  Create("in.bin");
  EXPECT_EQ(other.messages.back(), "done!");
  EXPECT_TRUE(otherWhole) << "the other run's output was not whole when it said done!";
  EXPECT_EQ(host.messages.back(), "done!");
  EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), first)) << "the run that finished last does not hold the name whole";
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-in.bin.WAV", "in.bin"}));
}

TEST_F(OutputName, GoesToTheFolderAndNameItIsGiven) {
  WriteFile(dir / "in.bin", Pattern(kLength));
  fs::create_directory(dir / "elsewhere");
  WriteFile(dir / "elsewhere" / "take.wav", Pattern(700));  // an old output, replaced whole
  commands::CreateOptions options;
  options.outputDirectory = (dir / "elsewhere").string();
  options.outputName = "take.wav";
  CreateInto(dir.String(), "in.bin", fields, sizes, shared, host, options);
  EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), "done!"}));
  EXPECT_TRUE(HoldsHeaderAnd(dir / "elsewhere" / "take.wav", Pattern(kLength)));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"elsewhere", "in.bin"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 1)
      << "the run left a file of its own beside the output";
}

// Nothing at the name is ever replaced: what it holds at the start is
// refused before anything is copied, and what takes it during the copy
// stays, the run's own file gone.
TEST_F(OutputName, NoClobberLeavesWhateverTheNameHolds) {
  WriteFile(dir / "in.bin", Pattern(kLength));
  commands::CreateOptions options;
  options.noClobber = true;
  const std::string refused =
      "Cannot create '" + OutputOf("in.bin").string() + "': it exists already; it was left as it is";
  enum class At { kStart, kStartAsALink, kDuringTheCopy, kNever };
  for (const At at : {At::kStart, At::kStartAsALink, At::kDuringTheCopy, At::kNever}) {
    SCOPED_TRACE(static_cast<int>(at));
    host = {};
    fs::remove(OutputOf("in.bin"));
    if (at == At::kStart) WriteFile(OutputOf("in.bin"), kVictim);
    if (at == At::kStartAsALink) fs::create_symlink("in.bin", OutputOf("in.bin"));
    if (at == At::kDuringTheCopy) {
      host.onProgress = [&](std::int64_t, std::int64_t) {
        if (!fs::exists(OutputOf("in.bin"))) WriteFile(OutputOf("in.bin"), kVictim);
        return true;
      };
    }
    CreateInto(dir.String(), "in.bin", fields, sizes, shared, host, options);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-in.bin.WAV", "in.bin"}));
    if (at == At::kNever) {
      EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), "done!"}));
      EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), Pattern(kLength)));
      continue;
    }
    // Taken during the copy, the name is refused once the run's own file is
    // whole, and that file is removed, as the message says.
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 Announcement("in.bin"),
                                 refused + (at == At::kDuringTheCopy ? "; the incomplete output was removed." : ".")}));
    if (at == At::kStartAsALink) {
      EXPECT_TRUE(fs::is_symlink(OutputOf("in.bin")));
    } else {
      EXPECT_EQ(ReadFile(OutputOf("in.bin")), kVictim);
    }
    EXPECT_EQ(host.progress.empty(), at != At::kDuringTheCopy)
        << "a name taken at the start is refused before the copy";
  }
}

TEST_F(OutputName, ACancelBesideAnotherRunLeavesThatRunsOutput) {
  WriteFile(dir / "in.bin", Pattern(kLength));
  testing_support::RecordingHost cancelling;
  cancelling.onProgress = [](std::int64_t, std::int64_t) { return false; };
  host.onProgress = [&](std::int64_t, std::int64_t) {
    if (cancelling.messages.empty()) CreateBeside(cancelling);
    return true;
  };
  Create("in.bin");
  EXPECT_EQ(cancelling.messages.back(), commands::kCreateCancelledMessage);
  EXPECT_EQ(host.messages.back(), "done!");
  EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), Pattern(kLength)));
}

TEST_F(OutputName, ACancelLeavesWhatSomeoneElsePutAtTheName) {
  WriteFile(dir / "in.bin", Pattern(kLength));
  host.onProgress = [&](std::int64_t, std::int64_t) {
    WriteFile(OutputOf("in.bin"), kVictim);
    return false;
  };
  Create("in.bin");
  EXPECT_EQ(host.messages.back(), commands::kCreateCancelledMessage);
  EXPECT_EQ(ReadFile(OutputOf("in.bin")), kVictim);
}

TEST_F(OutputName, AnOldOutputRemovedMidCopyIsReplacedAllTheSame) {
  WriteFile(dir / "in.bin", Pattern(kLength));
  WriteFile(OutputOf("in.bin"), Pattern(700));
  host.onProgress = [&](std::int64_t, std::int64_t) {
    fs::remove(OutputOf("in.bin"));
    return true;
  };
  Create("in.bin");
  EXPECT_EQ(host.messages.back(), "done!");
  EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), Pattern(kLength))) << "done! with no output on the disk";
}

TEST_F(OutputName, AKilledRunLeavesTheNameAsItWas) {
  const Bytes earlier = Pattern(700);
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old output" : "with no old output");
    WriteFile(dir / "in.bin", Pattern(kLength));
    if (old) WriteFile(OutputOf("in.bin"), earlier);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      host.onProgress = [](std::int64_t, std::int64_t) {
        ::raise(SIGKILL);
        return true;
      };
      Create("in.bin");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not killed mid-copy";
    if (old) {
      EXPECT_EQ(ReadFile(OutputOf("in.bin")), earlier);
      fs::remove(OutputOf("in.bin"));
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.bin"})) << "the killed run left a file";
  }
}

TEST_F(OutputName, AnOldOutputGoneMeanwhileIsNotTheInput) {
  // The old output is removed while the header is shown, and a new input
  // put in place of the old one: ext4 gives the new input the old output's
  // freed inode number, and the input is still not the old output.
  WriteFile(dir / "in.bin", Pattern(2000));
  WriteFile(OutputOf("in.bin"), Pattern(700));
  const Bytes renamed(2000, 0x5A);
  host.onRepaint = [&] {
    fs::remove(OutputOf("in.bin"));
    WriteFile(dir / "new.bin", renamed);
    fs::rename(dir / "new.bin", dir / "in.bin");
  };
  Create("in.bin");
  EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), "done!"}));
  const Bytes output = ReadFile(OutputOf("in.bin"));
  ASSERT_EQ(output.size(), 2044u);
  EXPECT_EQ(Bytes(output.begin() + 44, output.end()), renamed);
}

TEST_F(OutputName, AnInputThatCannotBeOpenedAgainLeavesTheNameAsItWas) {
  const Bytes earlier = Pattern(700);
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old output" : "with no old output");
    host.messages.clear();
    WriteFile(dir / "in.bin", Pattern(2000));
    if (old) WriteFile(OutputOf("in.bin"), earlier);
    host.onRepaint = [&] { fs::remove(dir / "in.bin"); };
    Create("in.bin");
    EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), "No input file selected!"}));
    if (old) {
      EXPECT_EQ(ReadFile(OutputOf("in.bin")), earlier);
      fs::remove(OutputOf("in.bin"));
    }
    EXPECT_TRUE(dir.Names().empty()) << "a header without its data was left";
  }
}

TEST_F(OutputName, AReplacedOutputKeepsItsPermissionBits) {
  WriteFile(dir / "in.bin", Pattern(2000));
  WriteFile(OutputOf("in.bin"), Pattern(10));
  fs::permissions(OutputOf("in.bin"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Create("in.bin");
  EXPECT_EQ(host.messages.back(), "done!");
  EXPECT_EQ(fs::status(OutputOf("in.bin")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputName, ADirectoryThatTakesNoNewFileIsRefusedAndItsOldOutputKept) {
  // A writable old output in a directory that takes no new file: rewritten
  // in place, it would be lost to any run that does not finish.
  WriteFile(dir / "in.bin", Pattern(kLength));
  const Bytes earlier = Pattern(9000);
  WriteFile(OutputOf("in.bin"), earlier);
  fs::permissions(dir / "in.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::permissions(OutputOf("in.bin"),
                  fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  struct stat before {};
  ASSERT_EQ(::stat(OutputOf("in.bin").c_str(), &before), 0);
  const std::string refusal = "Cannot make a new file in the folder '" + dir.String() +
                              "': Permission denied; the old output '" + commands::OutputFileName("in.bin") +
                              "' was left as it is.";
  enum class End { kPlain, kFileSizeLimit, kKilledMidCopy };
  for (const End end : {End::kPlain, End::kFileSizeLimit, End::kKilledMidCopy}) {
    SCOPED_TRACE(static_cast<int>(end));
    // Root may make files anywhere, so its run becomes nobody; another user
    // may not make one in its own directory without the write bit.
    const fs::perms searchable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.Path(), ::geteuid() == 0 ? searchable : searchable & ~fs::perms::owner_write);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
      if (end == End::kFileSizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{64 << 10, 64 << 10};
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) ::_exit(3);
      }
      if (end == End::kKilledMidCopy) {
        host.onProgress = [](std::int64_t, std::int64_t) {
          ::raise(SIGKILL);
          return true;
        };
      }
      Create("in.bin");
      ::_exit(host.messages.back() == refusal ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(dir.Path(), fs::perms::owner_all);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "cannot become another user or set the limit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused with the folder's reason";
    struct stat after {};
    ASSERT_EQ(::stat(OutputOf("in.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(OutputOf("in.bin")), earlier) << "the old output was written";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-in.bin.WAV", "in.bin"}));
  }
}

TEST_F(OutputName, WithoutAFileWithNoNameTheRunsFileHasAHiddenNameThatNeverStays) {
  // The run's file gets a name through /proc; in a mount namespace where
  // /proc shows nothing, it must take a hidden name from the start.
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc in a mount namespace of its own needs root";
  WriteFile(dir / "in.bin", Pattern(kLength));
  enum class End { kComplete, kCancelled, kCancelledOnceSomeoneTookTheHiddenName };
  for (const End end : {End::kComplete, End::kCancelled, End::kCancelledOnceSomeoneTookTheHiddenName}) {
    SCOPED_TRACE(static_cast<int>(end));
    const bool cancel = end != End::kComplete;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        ::_exit(77);
      }
      std::vector<std::string> during;
      host.onProgress = [&](std::int64_t, std::int64_t) {
        if (during.empty()) {
          during = dir.Names();
          // Someone else's file moved over the run's hidden name is not the
          // run's to remove.
          if (end == End::kCancelledOnceSomeoneTookTheHiddenName && !during.empty()) {
            WriteFile(dir / "theirs", kVictim);
            fs::rename(dir / "theirs", dir / during[0]);
          }
        }
        return !cancel;
      };
      Create("in.bin");
      const bool hiddenDuring = during.size() == 2 && during[0].starts_with(".wavheader-") && during[1] == "in.bin";
      std::vector<std::string> expected = {"in.bin"};
      if (!cancel) expected.insert(expected.begin(), "WAV-HEADER-PLUS-in.bin.WAV");
      if (end == End::kCancelledOnceSomeoneTookTheHiddenName && hiddenDuring) {
        expected.insert(expected.begin(), during[0]);
      }
      const bool cleanAfter = dir.Names() == expected;
      // (No exception may leave the child, which would go on with the tests.)
      if (cleanAfter && expected.size() == 2 && cancel && ReadFile(dir / expected[0]) != kVictim) ::_exit(4);
      ::_exit((hiddenDuring ? 0 : 1) | (cleanAfter ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "no hidden file of the run's own during the copy";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the run's hidden file stayed, or no output took the name, or the file "
                                             "that someone else put at the hidden name was removed";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the file at the hidden name was changed";
    if (!cancel) {
      EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), Pattern(kLength)));
    }
    for (const std::string& name : dir.Names()) {
      if (name != "in.bin") fs::remove(dir / name);
    }
  }
}

TEST_F(OutputName, AFifoWithAReaderTakesTheHeaderAndThenTheData) {
  ASSERT_EQ(::mkfifo(OutputOf("in.bin").c_str(), 0600), 0);
  for (const std::size_t length : {std::size_t{3000}, std::size_t{(3 << 20) + 7}}) {
    SCOPED_TRACE(length);
    host.messages.clear();
    WriteFile(dir / "in.bin", Pattern(length));
    // A reader that has the FIFO open before the run, which opens it without
    // waiting, and reads from the moment the header is written to the end.
    const int reader = ::open(OutputOf("in.bin").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    Bytes received;
    std::thread reading;
    host.onRepaint = [&] {
      reading = std::thread([&] {
        std::vector<std::uint8_t> block(1 << 16);
        for (ssize_t got = 0; (got = ::read(reader, block.data(), block.size())) > 0;) {
          received.insert(received.end(), block.begin(), block.begin() + got);
        }
      });
    };
    Create("in.bin");
    if (reading.joinable()) reading.join();
    ::close(reader);
    EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("in.bin"), "done!"}));
    ASSERT_EQ(received.size(), length + 44);
    EXPECT_EQ(Bytes(received.begin(), received.begin() + 4), Hex("52 49 46 46"));
    EXPECT_TRUE(std::equal(received.begin() + 44, received.end(), Pattern(length).begin()));
    EXPECT_TRUE(fs::is_fifo(OutputOf("in.bin")));
  }
}

TEST_F(OutputName, AFolderThatMayBeWrittenAndSearchedButNotReadTakesTheOutput) {
  // As `cp` does there: the folder is found and written through, never read.
  WriteFile(dir / "in.bin", Pattern(5000));
  fs::permissions(dir / "in.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const fs::perms writeAndSearch = fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                   fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec;
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old output" : "with no old output");
    if (old) WriteFile(OutputOf("in.bin"), Pattern(10));
    fs::permissions(dir.Path(), writeAndSearch);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Root may read any folder; another user may not read this one.
      constexpr uid_t kNobody = 65534;
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
      Create("in.bin");
      ::_exit(host.messages.back() == "done!" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(dir.Path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run did not say done!";
    EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), Pattern(5000)));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"WAV-HEADER-PLUS-in.bin.WAV", "in.bin"}));
    fs::remove(OutputOf("in.bin"));
  }
}

std::string AttributeOf(const fs::path& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return value;
}

TEST_F(OutputName, AReplacedOutputKeepsItsOwnerAclAndAttributes) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  // The system's temporary folder (a disk here) and memory.
  for (const fs::path& parent : {fs::temp_directory_path(), fs::path("/dev/shm")}) {
    if (!fs::is_directory(parent)) continue;
    SCOPED_TRACE(parent);
    const testing_support::TempDir place(parent);
    WriteFile(place / "in.bin", Pattern(2000));
    const fs::path output = place / "WAV-HEADER-PLUS-in.bin.WAV";
    WriteFile(output, Pattern(10));
    // setuid and setgid, which a copy does not keep, and then the ACL, which
    // sets the group's bits to its mask.
    ASSERT_EQ(::chmod(output.c_str(), 06640), 0);
    if (::setxattr(output.c_str(), "system.posix_acl_access", testing_support::kWideMaskAcl.data(),
                   testing_support::kWideMaskAcl.size(), 0) != 0 ||
        ::setxattr(output.c_str(), "user.take", "3", 1, 0) != 0) {
      ADD_FAILURE() << "no ACL or user attribute on " << parent << ": " << std::strerror(errno);
      continue;
    }
    if (root) {
      ASSERT_EQ(::chown(output.c_str(), kNobody, kNobody), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(output.c_str(), &before), 0);
    host.messages.clear();
    CreateInto(place.String(), "in.bin", fields, sizes, shared, host);
    EXPECT_EQ(host.messages.back(), "done!");
    struct stat after {};
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not a new file";
    EXPECT_EQ(after.st_uid, root ? kNobody : ::geteuid());
    EXPECT_EQ(after.st_gid, root ? kNobody : before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0660U) << std::oct << (after.st_mode & 07777);
    EXPECT_EQ(AttributeOf(output, "system.posix_acl_access"), testing_support::kWideMaskAcl)
        << "the ACL was not kept as it was";
    EXPECT_EQ(AttributeOf(output, "user.take"), "3");
  }
}

// A folder's default ACL in the kernel's form: the owner rw-, the user 1
// (daemon) rw-, the owning group ---, the mask rw-, others ---. A file made
// in the folder gets it as its access ACL, and the mask as its group's bits.
const std::string kDefaultAcl(
    "\x02\x00\x00\x00"
    "\x01\x00\x06\x00\xff\xff\xff\xff"
    "\x02\x00\x06\x00\x01\x00\x00\x00"
    "\x04\x00\x00\x00\xff\xff\xff\xff"
    "\x10\x00\x06\x00\xff\xff\xff\xff"
    "\x20\x00\x00\x00\xff\xff\xff\xff",
    44);

TEST_F(OutputName, AReplacedOutputTakesNothingFromTheFoldersDefaultAcl) {
  const struct {
    const char* what;
    std::string oldAcl;  ///< empty for an old output with none
  } cases[] = {{"an old output with no ACL", ""},
               {"an old output with an ACL of its own", testing_support::kWideMaskAcl}};
  for (const fs::path& parent : {fs::temp_directory_path(), fs::path("/dev/shm")}) {
    if (!fs::is_directory(parent)) continue;
    SCOPED_TRACE(parent);
    const testing_support::TempDir place(parent);
    if (::setxattr(place.String().c_str(), "system.posix_acl_default", kDefaultAcl.data(), kDefaultAcl.size(), 0) !=
        0) {
      ADD_FAILURE() << "no default ACL on " << parent << ": " << std::strerror(errno);
      continue;
    }
    WriteFile(place / "in.bin", Pattern(2000));
    const fs::path output = place / "WAV-HEADER-PLUS-in.bin.WAV";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFile(output, Pattern(10));
      // The old output is group rw-, as the folder's default would not make it.
      ASSERT_EQ(::removexattr(output.c_str(), "system.posix_acl_access"), 0) << std::strerror(errno);
      ASSERT_EQ(::chmod(output.c_str(), 0660), 0);
      if (!c.oldAcl.empty()) {
        ASSERT_EQ(::setxattr(output.c_str(), "system.posix_acl_access", c.oldAcl.data(), c.oldAcl.size(), 0), 0);
      }
      host.messages.clear();
      CreateInto(place.String(), "in.bin", fields, sizes, shared, host);
      EXPECT_EQ(host.messages.back(), "done!");
      EXPECT_EQ(AttributeOf(output, "system.posix_acl_access"), c.oldAcl) << "not the old output's access";
      struct stat after {};
      ASSERT_EQ(::stat(output.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, 0660U) << std::oct << (after.st_mode & 07777);
    }
  }
}

// What a create run in a child process said last, and how the child ended:
// its exit status, 77 where the kernel took no filter that the run needed.
struct ChildRun {
  int status = -1;
  std::string said;
};

// Runs a create of in.bin in `folder` in a child process, whose system call
// filters end with it; `prepare` readies the child's host and filters first.
ChildRun CreateInChild(const fs::path& folder, const std::function<void(testing_support::RecordingHost&)>& prepare) {
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    testing_support::RecordingHost host;
    wav::HeaderFieldSet fields;
    commands::SizeFields sizes;
    wav::WavHeader shared;
    prepare(host);
    CreateInto(folder.string(), "in.bin", fields, sizes, shared, host);
    const std::string said = host.messages.empty() ? "" : host.messages.back();
    const bool sent = ::write(pipe[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe[1]);
  ChildRun run;
  std::array<char, 512> block{};
  for (ssize_t got = 0; (got = ::read(pipe[0], block.data(), block.size())) > 0;)
    run.said.append(block.data(), static_cast<std::size_t>(got));
  ::close(pipe[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// The hidden names that a run left in `folder`.
std::vector<std::string> HiddenNames(const testing_support::TempDir& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : folder.Names()) {
    if (name.starts_with(commands::OutputFile::kHiddenPrefix)) hidden.push_back(name);
  }
  return hidden;
}

// Once the new output has taken its name, a failure of the last steps says
// that the name holds it, and what became of the old output.
TEST_F(OutputName, AFailureOnceTheNameIsTakenSaysThatTheNameHoldsTheNewOutput) {
  const struct {
    const char* what;
    long call;  ///< the system call that fails with EIO from the end of the copy on
    bool old;
    std::string left;  ///< what the message says after the reason; HIDDEN for the hidden name
  } cases[] = {
      {"the folder's sync", SYS_fsync, true, "the old output is gone, and the name holds the new one"},
      {"the folder's sync", SYS_fsync, false, "the name holds the new output"},
      {"the output's close", SYS_close, true, "the old output is gone, and the name holds the new one"},
      {"the old output's removal", SYS_unlinkat, true, "the name holds the new output, and the old one is at HIDDEN"},
  };
  const Bytes earlier = Pattern(700);
  WriteFile(dir / "in.bin", Pattern(3000));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.old ? ", over an old output" : ""));
    for (const std::string& name : dir.Names()) {
      if (name != "in.bin") fs::remove(dir / name);
    }
    if (c.old) WriteFile(OutputOf("in.bin"), earlier);
    const ChildRun run = CreateInChild(dir.Path(), [&](testing_support::RecordingHost& child) {
      // The end of the copy, the data synced: only the last steps are left.
      child.onProgress = [&](std::int64_t copied, std::int64_t total) {
        if (copied == total && !testing_support::FailSystemCall(c.call, EIO)) ::_exit(77);
        return true;
      };
    });
    if (run.status == 77) GTEST_SKIP() << "this kernel takes no seccomp filter";
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> hidden = HiddenNames(dir);
    std::string left = c.left;
    if (const std::size_t at = left.find("HIDDEN"); at != std::string::npos) {
      ASSERT_EQ(hidden.size(), 1u);
      left.replace(at, 6, "'" + (dir / hidden[0]).string() + "'");
      EXPECT_EQ(ReadFile(dir / hidden[0]), earlier);
    } else {
      EXPECT_TRUE(hidden.empty());
    }
    EXPECT_EQ(run.said, "Cannot write '" + OutputOf("in.bin").string() + "': " + std::generic_category().message(EIO) +
                            "; " + left + ".");
    EXPECT_TRUE(HoldsHeaderAnd(OutputOf("in.bin"), Pattern(3000)));
  }
}

// Hands every rename of the calling thread to the descriptor that it
// returns, for another thread to answer; with `refuseExchange` a swap of two
// names fails with EINVAL instead, as where the file system cannot swap.
// -1 when the kernel allows no such filter.
int InterceptRenames(bool refuseExchange) {
  constexpr std::uint32_t kFlags = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t);
  std::array<sock_filter, 8> program = {{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refuseExchange ? RENAME_EXCHANGE : 0U, 2, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
  }};
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

// Anyone who may rename in the folder may put something at the run's hidden
// name in the instant before the move over the output's name. It never
// takes the name: the run fails, says what it found, and the name holds
// what it held. Where the file system cannot swap two names, it does take
// the name, and the run fails all the same instead of saying "done!".
TEST_F(OutputName, SomethingPutAtTheHiddenNameNeverTakesTheOutputsName) {
  const struct {
    const char* what;
    std::function<void(const fs::path& at)> put;
  } strangers[] = {
      {"a symbolic link", [&](const fs::path& at) { fs::create_symlink(dir / "victim.bin", at); }},
      {"a FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }},
      {"another file", [](const fs::path& at) { WriteFile(at, kVictim); }},
  };
  enum class Name { kOldOutput, kFree, kOldOutputWithoutSwaps };
  const Bytes earlier = Pattern(700);
  for (const fs::path& parent : {fs::temp_directory_path(), fs::path("/dev/shm")}) {
    if (!fs::is_directory(parent)) continue;
    const testing_support::TempDir place(parent);
    WriteFile(place / "in.bin", Pattern(3000));
    const fs::path output = place / "WAV-HEADER-PLUS-in.bin.WAV";
    for (const auto& stranger : strangers) {
      for (const Name name : {Name::kOldOutput, Name::kFree, Name::kOldOutputWithoutSwaps}) {
        SCOPED_TRACE(parent.string() + ", " + stranger.what + ", " + std::to_string(static_cast<int>(name)));
        WriteFile(place / "victim.bin", kVictim);
        WriteFile(output, earlier);
        struct stat before {};
        ASSERT_EQ(::stat(output.c_str(), &before), 0);
        const ChildRun run = CreateInChild(place.Path(), [&](testing_support::RecordingHost& child) {
          // The old output goes at the end of the copy: the name is free for the move.
          child.onProgress = [&](std::int64_t copied, std::int64_t total) {
            if (copied == total && name == Name::kFree) fs::remove(output);
            return true;
          };
          // Started before the filter, so that its own renames pass.
          auto listening = std::make_shared<std::promise<int>>();
          std::thread([&, listening] {
            const int listener = listening->get_future().get();
            for (bool put = false;;) {
              seccomp_notif request{};
              if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
                if (errno == EINTR) continue;
                return;
              }
              if (!std::exchange(put, true)) {
                const std::vector<std::string> hidden = HiddenNames(place);
                if (hidden.size() == 1) {
                  stranger.put(place / "stranger");
                  fs::rename(place / "stranger", place / hidden[0]);
                }
              }
              seccomp_notif_resp response{};
              response.id = request.id;
              response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
              ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
            }
          }).detach();
          const int listener = InterceptRenames(name == Name::kOldOutputWithoutSwaps);
          if (listener < 0) ::_exit(77);
          listening->set_value(listener);
        });
        if (run.status == 77) GTEST_SKIP() << "this kernel takes no seccomp filter that hands calls over";
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(place / "victim.bin"), kVictim);
        EXPECT_EQ(ReadFile(place / "in.bin"), Pattern(3000));
        const std::string refused = "Cannot write '" + output.string() + "': the hidden name '";
        if (name == Name::kOldOutputWithoutSwaps) {
          // The stranger took the name; the run's file and the old output are gone.
          EXPECT_TRUE(HiddenNames(place).empty());
          EXPECT_EQ(run.said.substr(0, refused.size()), refused) << run.said;
          EXPECT_NE(run.said.find("' held " + std::string(stranger.what) +
                                  ", not the new output; that took the output's name, the old output is gone, and "
                                  "the new output is gone."),
                    std::string::npos)
              << run.said;
          fs::remove(output);
          continue;
        }
        const std::vector<std::string> hidden = HiddenNames(place);
        ASSERT_EQ(hidden.size(), 1u) << "the stranger is not left where it was put";
        EXPECT_EQ(run.said, refused + (place / hidden[0]).string() + "' held " + stranger.what +
                                ", not the new output; the output's name was left as it was, and the new output "
                                "is gone.");
        const fs::file_status found = fs::symlink_status(place / hidden[0]);
        EXPECT_EQ(fs::is_symlink(found) || fs::is_fifo(found) || fs::is_regular_file(found), true);
        if (name == Name::kOldOutput) {
          struct stat after {};
          ASSERT_EQ(::stat(output.c_str(), &after), 0);
          EXPECT_EQ(after.st_ino, before.st_ino) << "the old output was replaced";
          EXPECT_EQ(ReadFile(output), earlier);
        } else {
          EXPECT_FALSE(fs::exists(fs::symlink_status(output))) << "the free name was taken";
        }
        fs::remove(place / hidden[0]);
      }
    }
  }
}

}  // namespace
