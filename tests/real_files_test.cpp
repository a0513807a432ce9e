// SPDX-License-Identifier: MIT
// The repair on files that the tools of the field write, made at run time:
// each intact file must stay as it is, and each copy of it damaged as real
// failures leave files must come back byte for byte, or, once cut, keep its
// whole frames; the display of what they write to a pipe, and of the
// metadata that they write. A tool that is not installed skips its files
// (tools/deps.sh installs them all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "commands/create_command.h"
#include "commands/repair_command.h"
#include "tests/string_output.h"
#include "tests/test_support.h"
#include "wav/pcm_format.h"

namespace {

using testing_support::Bytes;
using testing_support::Hex;
using testing_support::Pattern;
using testing_support::ReadFile;
using testing_support::RecordingHost;
using testing_support::StringOutput;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

using testing_support::Installed;

std::uint64_t LeAt(const Bytes& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where a writer's file keeps its sizes, found by the test's own reading of
// its bytes: the first "data" id after the format, and for RF64 the ds64
// fields that stand for both.
struct Layout {
  std::size_t data = 0;  ///< the data chunk's header
  bool rf64 = false;
  std::size_t blockAlign = 0;

  std::size_t RiffField() const { return rf64 ? 20 : 4; }
  std::size_t DataField() const { return rf64 ? 28 : data + 4; }
  std::size_t Width() const { return rf64 ? 8 : 4; }
};

Layout LayoutOf(const Bytes& file) {
  Layout layout;
  layout.rf64 = std::equal(file.begin(), file.begin() + 4, "RF64");
  const std::string text(file.begin(), file.end());
  const std::size_t fmt = text.find("fmt ");
  layout.blockAlign = static_cast<std::size_t>(LeAt(file, fmt + 8 + 12, 2));
  layout.data = text.find("data", fmt);
  return layout;
}

struct Producer {
  const char* what;
  const char* program;
  const char* command;  ///< writes out.wav in the current folder
};

const Producer kProducers[] = {
    // 167 frames of one byte: odd data, and its pad byte.
    {"sox at 8 bits", "sox", "sox -n -r 8000 -c 1 -b 8 out.wav synth 0.020875 sine 440"},
    {"sox at 24 bits, extensible with a fact", "sox", "sox -n -r 48000 -c 2 -b 24 out.wav synth 0.1 sine 440"},
    {"ffmpeg with its LIST", "ffmpeg", "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -ac 2 out.wav"},
    {"ffmpeg as RF64", "ffmpeg", "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -rf64 always out.wav"},
    {"ffmpeg with a bext", "ffmpeg", "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -write_bext 1 out.wav"},
    {"Python's wave", "/usr/bin/python3",
     "/usr/bin/python3 -c \"import wave; w = wave.open('out.wav', 'wb'); w.setnchannels(2); w.setsampwidth(2); "
     "w.setframerate(22050); w.writeframes(bytes(range(256)) * 40); w.close()\""},
};

class RealFiles : public ::testing::Test {
 protected:
  // The file that the command writes, or empty when its program is missing.
  Bytes Make(const Producer& producer) {
    const std::string run =
        "cd '" + dir.String() + "' && rm -f out.wav && { " + producer.command + "; } >/dev/null 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
    return ReadFile(dir / "out.wav");
  }

  // Repairs the bytes as a file and gives back what the file then holds.
  Bytes Repaired(const Bytes& content, const commands::RepairOptions& options = {}) {
    WriteFile(dir / "f.wav", content);
    RecordingHost host;
    commands::RepairReport report;
    commands::RunRepairCommand((dir / "f.wav").string(), options, report, host);
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    return ReadFile(dir / "f.wav");
  }

  TempDir dir;
};

TEST_F(RealFiles, IntactFilesStayAndDamagedCopiesComeBack) {
  for (const Producer& producer : kProducers) {
    SCOPED_TRACE(producer.what);
    if (!Installed(producer.program)) continue;
    const Bytes intact = Make(producer);
    ASSERT_GT(intact.size(), 44u);
    EXPECT_EQ(Repaired(intact), intact);

    const Layout layout = LayoutOf(intact);
    const std::size_t start = layout.data + 8;
    const auto sizes = [&](std::uint64_t riff, std::uint64_t data) {
      Bytes damaged = intact;
      PutLe(damaged, layout.RiffField(), riff, layout.Width());
      PutLe(damaged, layout.DataField(), data, layout.Width());
      return damaged;
    };
    const std::uint64_t data = LeAt(intact, layout.DataField(), layout.Width());
    // Odd data whose pad byte ends the file: with both sizes lost, nothing
    // shows that zero to be the pad, not the last sample of a recording cut
    // off, which has no pad byte, and it is kept as sound.
    const bool padEnds = data % 2 != 0 && start + data + 1 == intact.size();
    Bytes padAsSound = intact;
    if (padEnds) {
      PutLe(padAsSound, layout.DataField(), data + 1, layout.Width());
      PutLe(padAsSound, layout.RiffField(), intact.size() - 8, layout.Width());
    }
    const struct {
      const char* what;
      Bytes damaged;
      const Bytes& repaired;
    } lies[] = {
        {"sizes 0 and 0", sizes(0, 0), padAsSound},
        {"sizes FFFFFFFF", sizes(0xFFFF'FFFF, 0xFFFF'FFFF), padAsSound},
        {"a header written before any sample", sizes(layout.data, 0), padAsSound},
        {"a writer that never finished", sizes(0x7FFF'F024, 0x7FFF'F000), padAsSound},
        {"the RIFF size lost", sizes(0, data), intact},
    };
    for (const auto& lie : lies) {
      SCOPED_TRACE(lie.what);
      EXPECT_EQ(Repaired(lie.damaged), lie.repaired);
    }

    // Cut one byte past two thirds of the data: its whole frames are kept,
    // the bytes of the partial one stay after them.
    const std::size_t cut = start + (intact.size() - start) * 2 / 3 + 1;
    Bytes shortened(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::size_t whole = (cut - start) / layout.blockAlign * layout.blockAlign;
    // The first byte of the partial frame is the odd data's pad byte.
    const bool pad = whole % 2 != 0 && cut > start + whole;
    Bytes expected = shortened;
    PutLe(expected, layout.DataField(), whole, layout.Width());
    PutLe(expected, layout.RiffField(), start + whole + (pad ? 1 : 0) - 8, layout.Width());
    EXPECT_EQ(Repaired(shortened), expected) << "cut at " << cut;

    // Four frames appended after the sizes were written stay outside, unless
    // --to-end takes them in. (After odd data, its pad byte would be taken
    // as a sample.)
    if (data % 2 == 0) {
      Bytes appended = intact;
      const Bytes frames = Pattern(4 * layout.blockAlign);
      appended.insert(appended.end(), frames.begin(), frames.end());
      EXPECT_EQ(Repaired(appended), appended);
      Bytes longer = appended;
      PutLe(longer, layout.DataField(), data + frames.size(), layout.Width());
      PutLe(longer, layout.RiffField(), start + data + frames.size() - 8, layout.Width());
      EXPECT_EQ(Repaired(appended, {.toEnd = true}), longer);
    }
  }
}

// A recording and a sibling of the same format from the same writer, and
// that format as the command line gives it where the recording's "fmt " is
// the 16 bytes of PCM.
struct Siblings {
  const char* what;
  const char* available;  ///< a shell test that its writer or its files are there
  const char* command;    ///< writes out.wav and sibling.wav in the current folder
  std::optional<wav::PcmFormat> format;
};

const Siblings kSiblings[] = {
    {"sox at 16 bits", "command -v sox",
     "sox -n -r 44100 -c 2 -b 16 out.wav synth 0.1 sine 440 && sox -n -r 44100 -c 2 -b 16 sibling.wav synth 0.3 "
     "sine 300",
     wav::PcmFormat{2, 44'100, 16}},
    {"sox at 8 bits", "command -v sox",
     "sox -n -r 8000 -c 1 -b 8 out.wav synth 0.02 sine 440 && sox -n -r 8000 -c 1 -b 8 sibling.wav synth 0.1 sine 200",
     wav::PcmFormat{1, 8'000, 8}},
    {"sox at 24 bits, extensible with a fact", "command -v sox",
     "sox -n -r 48000 -c 2 -b 24 out.wav synth 0.1 sine 440 && sox -n -r 48000 -c 2 -b 24 sibling.wav synth 0.2 "
     "sine 300",
     wav::PcmFormat{2, 48'000, 24}},
    {"ffmpeg with its LIST", "command -v ffmpeg",
     "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -ac 2 out.wav && ffmpeg -nostdin -f lavfi -i sine=f=300:d=0.2 -ac 2 "
     "sibling.wav",
     wav::PcmFormat{2, 44'100, 16}},
    {"ffmpeg bit-exact, no LIST", "command -v ffmpeg",
     "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -ar 16000 -fflags +bitexact -map_metadata -1 out.wav && ffmpeg -nostdin "
     "-f lavfi -i sine=f=300:d=0.2 -ar 16000 -fflags +bitexact -map_metadata -1 sibling.wav",
     wav::PcmFormat{1, 16'000, 16}},
    {"ffmpeg as RF64", "command -v ffmpeg",
     "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -rf64 always out.wav && ffmpeg -nostdin -f lavfi -i sine=f=300:d=0.2 "
     "-rf64 always sibling.wav",
     wav::PcmFormat{1, 44'100, 16}},
    {"Python's wave", "test -x /usr/bin/python3",
     "/usr/bin/python3 -c \"import wave\nfor name, count in (('out.wav', 40), ('sibling.wav', 90)):\n  w = "
     "wave.open(name, 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(22050); w.writeframes(bytes(range("
     "256)) * count); w.close()\"",
     wav::PcmFormat{2, 22'050, 16}},
    // Debian's packaged sounds: alsa-utils' voices, and pidgin's, with a LIST after the data.
    {"alsa-utils' voices", "test -r /usr/share/sounds/alsa/Front_Right.wav",
     "cp /usr/share/sounds/alsa/Front_Left.wav out.wav && cp /usr/share/sounds/alsa/Front_Right.wav sibling.wav",
     wav::PcmFormat{1, 48'000, 16}},
    {"pidgin's sounds", "test -r /usr/share/sounds/purple/logout.wav",
     "cp /usr/share/sounds/purple/login.wav out.wav && cp /usr/share/sounds/purple/logout.wav sibling.wav",
     wav::PcmFormat{2, 22'050, 16}},
};

// A recording whose header was lost as real failures lose it (zeros over
// its 44-byte header, over its RIFF and WAVE ids, over its fmt's fields, or
// over its data id) comes back byte for byte, whether a sibling of the same
// format gives the format or the command line does, and a second repair
// writes nothing.
TEST_F(RealFiles, ALostHeaderComesBackByteForByte) {
  std::size_t checked = 0;
  for (const Siblings& recording : kSiblings) {
    SCOPED_TRACE(recording.what);
    if (std::system((std::string(recording.available) + " >/dev/null 2>&1").c_str()) != 0) continue;
    const std::string run =
        "cd '" + dir.String() + "' && rm -f out.wav sibling.wav && { " + recording.command + "; } >/dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    const Bytes intact = ReadFile(dir / "out.wav");
    const Layout layout = LayoutOf(intact);
    const std::size_t fmt = layout.rf64 ? 48 : 12;
    ASSERT_EQ(std::string(intact.begin() + static_cast<std::ptrdiff_t>(fmt),
                          intact.begin() + static_cast<std::ptrdiff_t>(fmt) + 4),
              "fmt ");
    const std::size_t fmtSize = LeAt(intact, fmt + 4, 4);
    const bool canonical = fmt == 12 && fmtSize == 16 && layout.data == 36;
    const auto zeroed = [&](std::initializer_list<std::pair<std::size_t, std::size_t>> spans) {
      Bytes damaged = intact;
      for (const auto& [at, count] : spans) std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
      return damaged;
    };
    // A "fmt " longer than PCM's 16 bytes has fields that no format option
    // gives: only a sibling gives them back.
    const bool optionsGiveTheFmt = fmtSize == 16;
    const struct {
      const char* what;
      Bytes damaged;
      bool applies;
      bool optionsApply;
    } losses[] = {
        {"zeros over its 44-byte header", zeroed({{0, 44}}), canonical, true},
        {"zeros over its RIFF and WAVE ids", zeroed({{0, 4}, {8, 4}}), true, true},
        {"zeros over its fmt's fields", zeroed({{fmt + 8, fmtSize}}), true, optionsGiveTheFmt},
        {"zeros over its data id", zeroed({{layout.data, 4}}), true, true},
    };
    const struct {
      const char* what;
      commands::RepairOptions options;
    } sources[] = {
        {"like its sibling", {.like = (dir / "sibling.wav").string()}},
        {"the format given", {.format = recording.format}},
    };
    for (const auto& loss : losses) {
      SCOPED_TRACE(loss.what);
      for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        if (!loss.applies || (source.options.format && !loss.optionsApply)) continue;
        EXPECT_EQ(Repaired(loss.damaged, source.options), intact);
        RecordingHost host;
        commands::RepairReport again;
        commands::RunRepairCommand((dir / "f.wav").string(), source.options, again, host);
        EXPECT_EQ(host.messages, std::vector<std::string>{});
        EXPECT_TRUE(again.rebuilt.empty() && again.writes.empty());
        ++checked;
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no writer of WAV files is installed (tools/deps.sh installs them)";
}

// An RF64 create lays its header out as ffmpeg's -rf64 does: a create of the
// sound of ffmpeg's own file, past a limit that the test sets low, is that
// file byte for byte.
TEST_F(RealFiles, AnRf64CreateIsWhatFfmpegWrites) {
  if (!Installed("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (tools/deps.sh installs it)";
  // Bit-exact, ffmpeg adds no LIST of its own: the data's header is at 72.
  const Producer ffmpeg{"ffmpeg as RF64", "ffmpeg",
                        "ffmpeg -nostdin -f lavfi -i sine=d=0.01 -ac 2 -fflags +bitexact -rf64 always out.wav"};
  const Bytes written = Make(ffmpeg);
  ASSERT_GT(written.size(), 80u);
  ASSERT_EQ(Bytes(written.begin() + 72, written.begin() + 80), Hex("64 61 74 61 FF FF FF FF"));
  WriteFile(dir / "sound.raw", Bytes(written.begin() + 80, written.end()));

  commands::CreateOptions options;
  options.longestRiffInput = 1000;
  options.rf64Beyond = true;
  options.outputDirectory = dir.String();
  options.outputName = "created.wav";
  RecordingHost host;
  commands::RunCreateCommand(dir.String(), "sound.raw", host, options);
  ASSERT_EQ(host.messages.back(), "done!");
  EXPECT_EQ(ReadFile(dir / "created.wav"), written);
}

// espeak-ng writes its sizes before it knows them, to standard output, and
// never comes back: 0x7FFFF000 and 0x7FFFF024. The repair gives the data
// the rest of the file, as Python's wave then reads it.
TEST_F(RealFiles, EspeakNgSizesAreWrittenForTheSoundItHolds) {
  if (!Installed("espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed (tools/deps.sh installs it)";
  const Producer espeak{"espeak-ng", "espeak-ng", "espeak-ng --stdout 'a header' > out.wav"};
  const Bytes spoken = Make(espeak);
  ASSERT_GT(spoken.size(), 44u);
  ASSERT_EQ(LeAt(spoken, 40, 4), 0x7FFF'F000u);
  const Bytes repaired = Repaired(spoken);
  EXPECT_EQ(LeAt(repaired, 40, 4), spoken.size() - 44);
  EXPECT_EQ(LeAt(repaired, 4, 4), spoken.size() - 8);
  EXPECT_TRUE(std::equal(repaired.begin() + 44, repaired.end(), spoken.begin() + 44));

  if (!Installed("/usr/bin/python3")) return;
  const std::string frames =
      "/usr/bin/python3 -c \"import wave; print(wave.open('" + (dir / "f.wav").string() + "').getnframes())\"";
  FILE* out = ::popen(frames.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  ::pclose(out);
  // Mono at 16 bits: two bytes a frame.
  EXPECT_EQ(std::stoull(line), (spoken.size() - 44) / 2);
}

// What a command prints on standard output.
std::string OutputOf(const std::string& command) {
  std::string text;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return text;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, got);
  ::pclose(out);
  return text;
}

// The number after "KEY": in a JSON line, as text.
std::string JsonNumber(const std::string& json, const std::string& key) {
  const std::string start = "\"" + key + "\": ";
  const std::size_t at = json.find(start);
  if (at == std::string::npos) return {};
  const std::size_t from = at + start.size();
  return json.substr(from, json.find_first_of(",}", from) - from);
}

// Writers to a pipe never come back to their sizes. The display counts the
// whole frames that the file holds after the data's header, and says that
// the sizes do not match; its seconds are ffprobe's.
TEST_F(RealFiles, ADisplayCountsTheSoundThatAPipedFileHolds) {
  const Producer piped[] = {
      {"espeak-ng", "espeak-ng", "espeak-ng --stdout 'a header' > out.wav"},
      {"ffmpeg", "ffmpeg", "ffmpeg -nostdin -f lavfi -i sine=d=0.3 -f wav pipe: > out.wav"},
  };
  for (const Producer& producer : piped) {
    SCOPED_TRACE(producer.what);
    if (!Installed(producer.program)) continue;
    const Bytes written = Make(producer);
    const Layout layout = LayoutOf(written);
    ASSERT_GT(LeAt(written, layout.DataField(), 4), written.size());
    const std::size_t present = written.size() - layout.data - 8;

    const std::string path = (dir / "out.wav").string();
    StringOutput out;
    StringOutput err;
    cli::RunCommandLine({.action = cli::CommandLineAction::Display, .json = true, .paths = {path.c_str()}}, {out, err});
    const std::string json = out.str();
    EXPECT_EQ(JsonNumber(json, "presentSize"), std::to_string(present)) << json;
    EXPECT_EQ(JsonNumber(json, "frames"), std::to_string(present / layout.blockAlign)) << json;
    EXPECT_NE(json.find(R"("sizesMatch": false)"), std::string::npos) << json;

    if (!Installed("ffprobe")) continue;
    const std::string duration = OutputOf("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
    ASSERT_FALSE(duration.empty());
    // ffprobe gives microseconds.
    EXPECT_NEAR(std::stod(JsonNumber(json, "seconds")), std::stod(duration), 1e-6);
  }
}

// Float past the limit is RF64 with sox's fmt and fact: ffprobe, sox,
// libsndfile and Python's soundfile all read it as float, with exactly the
// samples of the raw input (here a few, past a limit that the test sets low).
TEST_F(RealFiles, AnRf64FloatCreateReadsAsFloatWithItsSamples) {
  for (const char* program : {"sox", "ffprobe", "sndfile-info", "/usr/bin/python3"}) {
    if (!Installed(program)) GTEST_SKIP() << program << " is not installed (tools/deps.sh installs it)";
  }
  if (std::system("/usr/bin/python3 -c 'import soundfile, numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-soundfile is not installed (tools/deps.sh installs it)";
  }
  const Producer raw{"sox as raw float", "sox", "sox -n -t f32 -r 44100 -c 2 out.wav synth 0.01 sine 440 sine 550"};
  const Bytes sound = Make(raw);
  ASSERT_EQ(sound.size(), 441u * 8);
  WriteFile(dir / "sound.raw", sound);

  commands::CreateOptions options;
  options.format = {2, 44'100, 32, wav::SampleCoding::kFloat};
  options.longestRiffInput = 1000;
  options.rf64Beyond = true;
  options.outputDirectory = dir.String();
  options.outputName = "created.wav";
  RecordingHost host;
  commands::RunCreateCommand(dir.String(), "sound.raw", host, options);
  ASSERT_EQ(host.messages.back(), "done!");
  const Bytes created = ReadFile(dir / "created.wav");
  ASSERT_EQ(Bytes(created.begin(), created.begin() + 4), Hex("52 46 36 34"));

  const std::string file = "'" + (dir / "created.wav").string() + "'";
  const struct {
    const char* peer;
    std::string command;
    std::string answer;
  } peers[] = {
      {"ffprobe", "ffprobe -v error -show_entries stream=codec_name,duration_ts -of csv=p=0 " + file,
       "pcm_f32le,441\n"},
      {"sox", "soxi -e " + file + " && soxi -s " + file, "Floating Point PCM\n441\n"},
      {"libsndfile", "sndfile-info " + file + " | grep -o 'WAVE_FORMAT_IEEE_FLOAT' | head -n 1",
       "WAVE_FORMAT_IEEE_FLOAT\n"},
      {"soundfile",
       "/usr/bin/python3 -c \"import sys, numpy, soundfile; s, r = soundfile.read(sys.argv[1], dtype='float32'); "
       "raw = numpy.fromfile(sys.argv[2], dtype='<f4').reshape(-1, 2); print(r, s.tobytes() == raw.tobytes())\" " +
           file + " '" + (dir / "sound.raw").string() + "'",
       "44100 True\n"},
  };
  for (const auto& peer : peers) {
    SCOPED_TRACE(peer.peer);
    FILE* out = ::popen((peer.command + " 2>&1").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string answer;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) answer += buffer;
    ::pclose(out);
    EXPECT_EQ(answer, peer.answer);
  }
}

// The metadata of files that the tools of the field write, as the JSON of
// the display gives it: every tag, field and point, with the values that
// the command put in.
TEST_F(RealFiles, ADisplayShowsTheMetadataThatProducersWrite) {
  const std::string perlCues =
      "perl -MAudio::Wav -e '$w = Audio::Wav->new->write(\"out.wav\", {bits_sample => 16, sample_rate => 44100, "
      "channels => 1}); $w->add_cue(1000, \"Verse one\", \"a note\"); $w->add_cue(22050, \"Chorus\", \"\"); "
      "$w->write_raw(pack(\"s*\", (0) x 44100)); $w->finish'";
  struct Case {
    Producer producer;
    std::vector<std::string> parts;  ///< each in the JSON as it stands
  };
  const Case cases[] = {
      {{"ffmpeg's INFO tags", "ffmpeg",
        "ffmpeg -nostdin -f lavfi -i sine=d=0.1 -metadata title='Caf\u00e9' -metadata artist=Someone "
        "-metadata comment=\"$(printf 'two\\nlines')\" out.wav"},
       {R"({"id": "IART", "text": "Someone"})", R"({"id": "ICMT", "text": "two\nlines"})",
        "{\"id\": \"INAM\", \"text\": \"Caf\u00e9\"}", R"("bext": null)"}},
      {{"ffmpeg's bext", "ffmpeg",
        "ffmpeg -nostdin -f lavfi -i sine=d=0.1:sample_rate=48000 -write_bext 1 -metadata description='A take' "
        "-metadata originator=Recorder -metadata originator_reference=REF123 -metadata origination_date=2026-01-02 "
        "-metadata origination_time=10:20:30 -metadata time_reference=1234567 "
        "-metadata coding_history='A=PCM,F=48000' -metadata umid=0x060A2B340101010501010D4313000000 out.wav"},
       {R"("bext": {"description": "A take", "originator": "Recorder", "originatorReference": "REF123", )"
        R"("originationDate": "2026-01-02", "originationTime": "10:20:30", "timeReference": 1234567, )"
        R"("timeReferenceSeconds": 25.720145833333333, "version": 1, )"
        R"("umid": "060A2B340101010501010D431300000000000000000000000000000000000000", )"
        R"("codingHistory": "A=PCM,F=48000"})"}},
      {{"libsndfile's tags and bext", "sndfile-metadata-set",
        "sox -n -r 44100 -c 1 -b 16 in.wav synth 0.1 sine 440 && sndfile-metadata-set --str-title 'SF title' "
        "--str-artist 'SF artist' --bext-description 'SF desc' --bext-originator SFOrig --bext-orig-ref SFREF "
        "--bext-orig-date 2026-02-03 --bext-orig-time 01:02:03 --bext-time-ref 88200 in.wav out.wav"},
       {R"("info": [{"id": "INAM", "text": "SF title"}, {"id": "IART", "text": "SF artist"}])",
        R"("bext": {"description": "SF desc", "originator": "SFOrig", "originatorReference": "SFREF", )"
        R"("originationDate": "2026-02-03", "originationTime": "01:02:03", "timeReference": 88200, )"
        R"("timeReferenceSeconds": 2, "version": 2, "umid": null, )"}},
      {{"Perl's Audio::Wav cue points", "perl", perlCues.c_str()},
       {R"("cues": [{"id": 1, "frame": 1000, "seconds": 0.022675736961451247, "label": "Verse one", )"
        R"("note": "a note"}, {"id": 2, "frame": 22050, "seconds": 0.5, "label": "Chorus", "note": null}])",
        R"("warnings": [])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.producer.what);
    if (!Installed(c.producer.program)) continue;
    if (std::string(c.producer.program) == "perl" && std::system("perl -MAudio::Wav -e 1 2>/dev/null") != 0) continue;
    Make(c.producer);
    StringOutput out;
    StringOutput err;
    const std::string made = (dir / "out.wav").string();
    cli::RunCommandLine({.action = cli::CommandLineAction::Display, .json = true, .paths = {made.c_str()}}, {out, err});
    for (const std::string& part : c.parts)
      EXPECT_NE(out.str().find(part), std::string::npos) << part << "\n" << out.str();
  }
}

// Debian's packaged sounds with INFO tags: every tag, as ffprobe reads
// them too.
TEST_F(RealFiles, ADisplayOfPackagedSoundsShowsTheirTagsAsFfprobeDoes) {
  const fs::path sound = "/usr/share/sounds/purple/alert.wav";
  if (!fs::exists(sound)) GTEST_SKIP() << "pidgin-data is not installed (tools/deps.sh installs it)";
  StringOutput out;
  StringOutput err;
  cli::RunCommandLine({.action = cli::CommandLineAction::Display, .json = true, .paths = {sound.c_str()}}, {out, err});
  EXPECT_NE(
      out.str().find(R"("info": [{"id": "ISFT", "text": "GoldWave (C) Chris S. Craig, http://www.goldwave.com"}, )"
                     R"({"id": "IENG", "text": " "}, {"id": "ICRD", "text": "2004-08-20"}])"),
      std::string::npos)
      << out.str();
  if (!Installed("ffprobe")) return;
  EXPECT_EQ(OutputOf("ffprobe -v error -show_entries format_tags=encoder,IENG,date -of default=nw=1 " + sound.string()),
            "TAG:encoder=GoldWave (C) Chris S. Craig, http://www.goldwave.com\nTAG:IENG= \nTAG:date=2004-08-20\n");
}

}  // namespace
