// SPDX-License-Identifier: MIT
// The metadata that a walk reads: every field of crafted chunks laid out as
// producers lay them, the same through a pipe, and chunks that are cut or
// contradict themselves read as far as they go, with a warning.
#include "wav/metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "files/wav_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::Cat;
using testing_support::Le;
using testing_support::TempDir;
using testing_support::WriteFile;

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// A text as RIFF ends it: with a NUL.
Bytes Ended(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// A chunk: its id, its size, its data and a pad byte after odd data.
Bytes Chunk(const std::string& id, const Bytes& data) {
  Bytes chunk = Cat({Text(id), Le(data.size(), 4), data});
  if (data.size() % 2 == 1) chunk.push_back(0);
  return chunk;
}

// A fixed-width field, NUL-padded.
Bytes Fixed(const std::string& text, std::size_t width) {
  Bytes field = Text(text);
  field.resize(width, 0);
  return field;
}

// A RIFF WAVE file of the chunks given, a 48 kHz 24-bit stereo fmt first.
Bytes Wave(std::initializer_list<Bytes> chunks) {
  Bytes body =
      Cat({Text("WAVE"), Chunk("fmt ", Cat({Le(1, 2), Le(2, 2), Le(48000, 4), Le(288000, 4), Le(6, 2), Le(24, 2)}))});
  for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  return Cat({Text("RIFF"), Le(body.size(), 4), body});
}

Bytes BextData(const std::string& history, std::uint64_t timeReference, const Bytes& umid) {
  Bytes umidField = umid;
  umidField.resize(64, 0);
  return Cat({Fixed("Scene 12 take 3, boom", 256), Fixed("Sound Devices 833", 32), Fixed("USSDVXYZ2026010410", 32),
              Fixed("2026-01-04", 10), Fixed("10:20:30", 8), Le(timeReference, 8), Le(1, 2), umidField, Bytes(190, 0),
              Text(history)});
}

const std::string kIxml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n  <IXML_VERSION>2.10</IXML_VERSION>\r\n"
    "  <PROJECT>Night &amp; Day</PROJECT>\r\n  <!-- <SCENE>not this</SCENE> -->\r\n  <SCENE>12</SCENE>\r\n"
    "  <TAKE><![CDATA[3 &]]></TAKE>\r\n  <HISTORY><TAPE>not this either</TAPE></HISTORY>\r\n"
    "  <TAPE>260104</TAPE>\r\n  <PROJECT>second</PROJECT>\r\n</BWFXML>\r\n";

// The layout of a field recorder: bext and iXML before the sound.
Bytes FieldRecording() {
  const Bytes umid = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x43, 0x13};
  return Wave({Chunk("bext", BextData("A=PCM,F=48000,W=24,M=stereo,T=833\r\n", 1'728'000'000, umid)),
               Chunk("iXML", Text(kIxml)), Chunk("data", Bytes(12, 0))});
}

// What a reader gives, none as empty.
wav::Metadata Held(const std::unique_ptr<wav::Metadata>& metadata) { return metadata ? *metadata : wav::Metadata{}; }

class Metadata : public ::testing::Test {
 protected:
  wav::Metadata Read(const Bytes& content) {
    WriteFile(dir / "f.wav", content);
    wav::File file;
    wav::FileStatus status;
    EXPECT_FALSE(wav::File::OpenForReading((dir / "f.wav").string(), file, status));
    wav::FileStart start(file, status.length);
    wav::ChunkWalk walk;
    wav::MetadataReader reader;
    EXPECT_FALSE(wav::WalkChunks(start, status.length, walk, wav::WalkUntil::kFormEnd, &reader));
    return Held(reader.Finish());
  }

  TempDir dir;
};

TEST_F(Metadata, AFieldRecordersBextAndIxmlGiveEveryField) {
  const wav::Metadata metadata = Read(FieldRecording());
  ASSERT_TRUE(metadata.bext);
  const wav::Bext& bext = *metadata.bext;
  EXPECT_EQ(bext.description, "Scene 12 take 3, boom");
  EXPECT_EQ(bext.originator, "Sound Devices 833");
  EXPECT_EQ(bext.originatorReference, "USSDVXYZ2026010410");
  EXPECT_EQ(bext.originationDate, "2026-01-04");
  EXPECT_EQ(bext.originationTime, "10:20:30");
  EXPECT_EQ(bext.timeReference, 1'728'000'000U);
  EXPECT_EQ(bext.version, 1U);
  // A basic UMID: the 32 bytes of the first half.
  EXPECT_EQ(bext.umid,
            Cat({{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x43, 0x13}, Bytes(19, 0)}));
  EXPECT_EQ(bext.codingHistory, "A=PCM,F=48000,W=24,M=stereo,T=833\r\n");

  ASSERT_TRUE(metadata.ixml);
  // After the fmt chunk and the bext chunk of 602 + 36 bytes.
  EXPECT_EQ(metadata.ixml->offset, 682);
  EXPECT_EQ(metadata.ixml->size, kIxml.size());
  // The first of each, directly under the root; not one in a comment or
  // deeper down.
  EXPECT_EQ(metadata.ixml->project, "Night & Day");
  EXPECT_EQ(metadata.ixml->scene, "12");
  EXPECT_EQ(metadata.ixml->take, "3 &");
  EXPECT_EQ(metadata.ixml->tape, "260104");
  EXPECT_EQ(metadata.warnings, std::vector<std::string>{});
}

// A pipe can be read only forward: the walk reads the same metadata as it
// goes by.
TEST_F(Metadata, APipeGivesWhatTheFileGives) {
  const Bytes content = Wave({Chunk("LIST", Cat({Text("INFO"), Chunk("INAM", Ended("Title"))})),
                              Chunk("data", Bytes(6000, 0x11)), Chunk("bext", BextData("", 5, {})),
                              Chunk("cue ", Cat({Le(1, 4), Le(7, 4), Le(0, 4), Text("data"), Le(0, 8), Le(100, 4)})),
                              Chunk("LIST", Cat({Text("adtl"), Chunk("labl", Cat({Le(7, 4), Ended("Go")}))}))});
  const wav::Metadata fromFile = Read(content);
  ASSERT_EQ(fromFile.cues.size(), 1U);
  EXPECT_EQ(fromFile.cues[0].label, "Go");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    EXPECT_EQ(::write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fds[1]);
  });
  wav::File stream;
  wav::FileStatus status;
  ASSERT_FALSE(wav::File::OpenForStreaming("/proc/self/fd/" + std::to_string(fds[0]), stream, status));
  wav::StreamReader reader(stream);
  wav::ChunkWalk walk;
  wav::MetadataReader metadata;
  std::int64_t length = 0;
  EXPECT_FALSE(wav::WalkStream(reader, walk, length, &metadata));
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(Held(metadata.Finish()), fromFile);
}

TEST(MetadataText, KeepsUtf8AndLatin1AsTextAndOtherBytesAsTheyAre) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {Text("Caf\xC3\xA9"), "Caf\xC3\xA9"},
      {Text("Caf\xE9 \xA9"), "Caf\xC3\xA9 \xC2\xA9"},
      // 0x85 is no Latin-1 character, nor UTF-8: nothing is turned.
      {Text("Caf\xE9\x85"), "Caf\xE9\x85"},
      {Cat({Text("to the NUL"), {0}, Text("not after")}), "to the NUL"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wav::MetadataText(c.bytes), c.text) << c.text;
}

// What is cut or contradicts itself is read as far as it goes, and said.
TEST_F(Metadata, ChunksThatDoNotReadWholeAreShownAsFarAsTheyGoWithAWarning) {
  {
    SCOPED_TRACE("a bext that the file's end cuts in its originator");
    Bytes content = Wave({Chunk("bext", BextData("", 0, {}))});
    content.resize(12 + 24 + 8 + 270);
    const wav::Metadata metadata = Read(content);
    ASSERT_TRUE(metadata.bext);
    EXPECT_EQ(metadata.bext->description, "Scene 12 take 3, boom");
    EXPECT_EQ(metadata.bext->originator, "Sound Devices ");
    EXPECT_FALSE(metadata.bext->timeReference);
    EXPECT_EQ(metadata.warnings,
              std::vector<std::string>{"\"bext\" at 36 runs past the end of the file: 270 of its 602 bytes are there"});
  }
  {
    SCOPED_TRACE("a bext shorter than its fields");
    const wav::Metadata metadata = Read(Wave({Chunk("bext", Fixed("Short", 300))}));
    ASSERT_TRUE(metadata.bext);
    EXPECT_EQ(metadata.bext->description, "Short");
    EXPECT_FALSE(metadata.bext->version);
    EXPECT_EQ(metadata.warnings,
              std::vector<std::string>{"\"bext\" at 36 is 300 bytes, shorter than its 602 bytes of fields"});
  }
  {
    SCOPED_TRACE("a cue count larger than its chunk");
    const wav::Metadata metadata =
        Read(Wave({Chunk("cue ", Cat({Le(3, 4), Le(1, 4), Le(0, 4), Text("data"), Le(0, 8), Le(4800, 4)}))}));
    ASSERT_EQ(metadata.cues.size(), 1U);
    EXPECT_EQ(metadata.cues[0].frame, 4800U);
    EXPECT_EQ(metadata.warnings, std::vector<std::string>{"\"cue \" at 36 gives 3 points, but has room for 1"});
  }
  {
    SCOPED_TRACE("an INFO tag that runs past its list, and a label for no cue point");
    const Bytes tag = Cat({Text("IART"), Le(40, 4), Text("Artist")});
    const wav::Metadata metadata =
        Read(Wave({Chunk("LIST", Cat({Text("INFO"), Chunk("INAM", Ended("T")), tag})),
                   Chunk("LIST", Cat({Text("adtl"), Chunk("note", Cat({Le(9, 4), Ended("lost")}))}))}));
    EXPECT_EQ(metadata.info,
              (std::vector<wav::InfoTag>{{{'I', 'N', 'A', 'M'}, "T"}, {{'I', 'A', 'R', 'T'}, "Artist"}}));
    EXPECT_EQ(metadata.warnings,
              (std::vector<std::string>{"\"IART\" at 58 runs past the end of its list, \"LIST\" at 36",
                                        "\"note\" at 84 is for cue point 9, which no \"cue \" chunk holds"}));
  }
}

// However large a file's metadata, a few MiB of it are read.
TEST_F(Metadata, NoMoreThanTheBudgetIsRead) {
  Bytes huge = Text("<BWFXML><PROJECT>big</PROJECT>");
  huge.resize(wav::kMetadataBudget + 1000, ' ');
  const wav::Metadata metadata = Read(Wave({Chunk("iXML", huge), Chunk("bext", BextData("", 0, {}))}));
  ASSERT_TRUE(metadata.ixml);
  EXPECT_EQ(metadata.ixml->project, "big");
  ASSERT_TRUE(metadata.bext);
  EXPECT_EQ(metadata.bext->description, "");
  EXPECT_EQ(metadata.warnings,
            (std::vector<std::string>{
                "\"iXML\" at 36: 4194304 of its 4195304 bytes are read, as no more than 4194304 bytes of metadata are",
                "\"bext\" at 4195348: 0 of its 602 bytes are read, as no more than 4194304 bytes of metadata are"}));
}

}  // namespace
