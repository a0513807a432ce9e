// SPDX-License-Identifier: MIT
#include "cli/display_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "commands/repair_command.h"
#include "text/escapes.h"
#include "text/numbers.h"

namespace cli {
namespace {

using commands::SizeFields;
using wav::AppendDecimal;
using wav::EscapedText;
using wav::JsonName;
using wav::JsonString;

// The window's names of the header's fields, in the order of wav::kHeaderRows,
// and whether each is one of the four-character ids.
struct JsonField {
  const char* key;
  // Decides how DisplayJson writes the text: true as a quoted string, false as a bare number.
  bool id;
};
// Matched to wav::kHeaderRows by index alone, so a row moved in one table must move in the other,
// or a key gets another field's value.
constexpr std::array<JsonField, 13> kJsonFields = {{
    {"ChunkID", true},
    {"ChunkSize", false},
    {"Format", true},
    {"Subchunk1ID", true},
    {"Subchunk1Size", false},
    {"AudioFormat", false},
    {"NumChannels", false},
    {"SampleRate", false},
    {"ByteRate", false},
    {"BlockAlign", false},
    {"BitsPerSample", false},
    {"Subchunk2ID", true},
    {"Subchunk2Size", false},
}};
// Catches a row added to only one table; it cannot catch a different order.
static_assert(kJsonFields.size() == wav::kHeaderRows.size());

// The captions of the lines that list a file's chunks.
constexpr std::string_view kChunkCaption = "Chunk";
constexpr std::string_view kChunksCaption = "Chunks";
constexpr std::string_view kCanonicalCaption = "Canonical 44-byte layout";
constexpr std::string_view kFormatCaption = "Sound format";
constexpr std::string_view kDataCaption = "Sound data";
constexpr std::string_view kTrailingCaption = "Trailing bytes";
// The captions of the metadata's lines.
constexpr std::string_view kInfoCaption = "Info tag";
constexpr std::string_view kBextDescriptionCaption = "bext description";
constexpr std::string_view kBextOriginatorCaption = "bext originator";
constexpr std::string_view kBextReferenceCaption = "bext originator reference";
constexpr std::string_view kBextDateCaption = "bext origination date";
constexpr std::string_view kBextTimeCaption = "bext origination time";
constexpr std::string_view kBextTimeReferenceCaption = "bext time reference";
constexpr std::string_view kBextVersionCaption = "bext version";
constexpr std::string_view kBextUmidCaption = "bext UMID";
constexpr std::string_view kBextHistoryCaption = "bext coding history";
constexpr std::string_view kIxmlCaption = "iXML";
constexpr std::string_view kIxmlProjectCaption = "iXML project";
constexpr std::string_view kIxmlSceneCaption = "iXML scene";
constexpr std::string_view kIxmlTakeCaption = "iXML take";
constexpr std::string_view kIxmlTapeCaption = "iXML tape";
constexpr std::string_view kCueCaption = "Cue point";
constexpr std::string_view kCueLabelCaption = "Cue label";
constexpr std::string_view kCueNoteCaption = "Cue note";
constexpr std::string_view kMetadataWarningCaption = "Metadata warning";

// The whole sample frames of the data that the file holds, and how long
// they play, where the format tells them.
struct Duration {
  // Empty when the format does not store its sound in frames or gives no block size; the reports
  // then leave the count out or write null.
  std::optional<std::uint64_t> frames;
  std::optional<double> seconds;
};
Duration DurationOf(const wav::ChunkWalk& walk) {
  Duration duration;
  if (walk.Data() == nullptr || !walk.format) return duration;
  const wav::WaveFormat& format = *walk.format;
  const std::uint64_t present = walk.DataPresent();
  if (format.StoredInFrames() && format.blockAlign > 0) {
    duration.frames = present / format.blockAlign;
    if (format.sampleRate > 0) duration.seconds = static_cast<double>(*duration.frames) / format.sampleRate;
  } else if (format.byteRate > 0) {
    duration.seconds = static_cast<double>(present) / format.byteRate;
  }
  return duration;
}

// Whether the RIFF and data sizes match what the file holds. A data size
// does not where it runs past the end of the file or stops short of sound;
// a RIFF size does not where the form ends neither at the file's end nor at
// a chunk's. Judged only for a WAVE form with a data chunk.
struct SizeMatch {
  bool judged = false;
  bool riff = true;
  bool data = true;
  // In RF64 and BW64, the sizes that the walk took from ds64.
  bool riffInDs64 = false;
  bool dataInDs64 = false;

  bool Both() const { return riff && data; }
  // "the RIFF size and the data size do not match the file", naming the
  // fields as the repair does.
  void AppendWhy(std::string& line) const {
    using Field = commands::SizeWrite::Field;
    line += "the ";
    if (!riff) line += commands::SizeFieldText(riffInDs64 ? Field::kDs64RiffSize : Field::kRiffSize);
    if (!riff && !data) line += " and the ";
    if (!data) line += commands::SizeFieldText(dataInDs64 ? Field::kDs64DataSize : Field::kDataSize);
    line += riff || data ? " does not match the file" : " do not match the file";
  }
};

SizeMatch SizeMatchOf(const wav::ChunkWalk& walk) {
  SizeMatch match;
  const wav::Chunk* data = walk.Data();
  if (data == nullptr) return match;
  match.judged = true;
  const bool ds64 = walk.ds64.has_value() && walk.form != wav::Form::kRiff;
  match.riffInDs64 = ds64 && walk.formSize == walk.ds64->riffSize;
  match.dataInDs64 = ds64 && data->size == walk.ds64->dataSize;
  const wav::Chunk& last = walk.chunks.back();
  const std::int64_t formEnd = walk.FormEnd();
  // The walk stops at a form's end that falls where a chunk ends; the last
  // chunk's end counts with or without the pad byte after odd data.
  match.riff = walk.end == wav::ChunkWalkEnd::kFormEnd || walk.end == wav::ChunkWalkEnd::kChunkLimit ||
               formEnd == walk.length ||
               (!last.pastEnd &&
                (formEnd == last.DataEnd() || formEnd == last.DataEnd() + static_cast<std::int64_t>(last.size & 1U)));
  // Sound read as the header of a chunk after the data, which then runs
  // past the end: the data size stops short of the sound, as a size of 0
  // that a writer left does.
  const bool soundAfterData =
      last.pastEnd && *walk.dataIndex + 2 == walk.chunks.size() && !wav::IsPlausibleChunkId(last.id);
  match.data = walk.DataPresent() == data->size && !soundAfterData;
  return match;
}

// A number of seconds as JSON gives it: the shortest text that reads back
// as the same double.
std::string JsonSeconds(double seconds) {
  // The shortest form of any double fits in 32 characters. DurationOf divides only by nonzero
  // rates, so no infinity or NaN, which JSON cannot express, arrives here.
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), seconds);
  // std::to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  return {text.data(), result.ptr};
}

void AppendFormatLine(std::string& line, const wav::ChunkWalk& walk) {
  if (!walk.format) {
    line += walk.fmtIndex ? R"(a "fmt " chunk too short to read)" : R"(no "fmt " chunk)";
    return;
  }
  const wav::WaveFormat& format = *walk.format;
  if (format.extensible) {
    line += "extensible ";
    line += wav::FormatCodeText(format.extensible->subFormat);
  } else {
    line += wav::FormatCodeText(format.audioFormat);
  }
  line += ", ";
  AppendDecimal(line, format.channels);
  line += format.channels == 1 ? " channel, " : " channels, ";
  AppendDecimal(line, format.sampleRate);
  line += " Hz, ";
  AppendDecimal(line, format.bitsPerSample);
  line += " bits";
  // As a "fmt " chunk whose bytes were zeroed leaves it.
  if (const std::string damage = wav::FormatDamageText(format); !damage.empty()) {
    line += "; no player can play a format of " + damage;
  }
}

void AppendDataLine(std::string& line, const wav::ChunkWalk& walk) {
  const wav::Chunk* data = walk.Data();
  if (data == nullptr) {
    line += R"(no "data" chunk)";
    return;
  }
  line += "at ";
  AppendDecimal(line, data->offset);
  line += ", ";
  AppendDecimal(line, data->size);
  line += " bytes";
  if (const std::uint64_t present = walk.DataPresent(); present != data->size) {
    line += " stored, ";
    AppendDecimal(line, present);
    line += " present";
  }
  const Duration duration = DurationOf(walk);
  if (duration.frames) {
    line += ", ";
    AppendDecimal(line, *duration.frames);
    line += " frames";
  }
  if (duration.seconds) {
    std::array<char, 32> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), *duration.seconds, std::chars_format::fixed, 3);
    line += ", ";
    line.append(text.data(), result.ptr);
    line += " s";
  }
}

std::string FormatJson(const wav::ChunkWalk& walk) {
  if (!walk.format) return "null";
  const wav::WaveFormat& format = *walk.format;
  std::string json = R"({"audioFormat": )" + wav::DecimalText(format.audioFormat) + R"(, "channels": )" +
                     wav::DecimalText(format.channels) + R"(, "sampleRate": )" + wav::DecimalText(format.sampleRate) +
                     R"(, "byteRate": )" + wav::DecimalText(format.byteRate) + R"(, "blockAlign": )" +
                     wav::DecimalText(format.blockAlign) + R"(, "bitsPerSample": )" +
                     wav::DecimalText(format.bitsPerSample);
  if (format.extensible) {
    json += R"(, "validBits": )" + wav::DecimalText(format.extensible->validBits) + R"(, "channelMask": )" +
            wav::DecimalText(format.extensible->channelMask) + R"(, "subFormat": )" +
            wav::DecimalText(format.extensible->subFormat);
  }
  return json + '}';
}

// Appends the data object, or null without a data chunk.
void AppendDataJson(std::string& json, const wav::ChunkWalk& walk) {
  const wav::Chunk* data = walk.Data();
  if (data == nullptr) {
    json += "null";
    return;
  }
  const Duration duration = DurationOf(walk);
  json += R"({"offset": )";
  AppendDecimal(json, data->offset);
  json += R"(, "size": )";
  AppendDecimal(json, data->size);
  json += R"(, "presentSize": )";
  AppendDecimal(json, walk.DataPresent());
  json += R"(, "frames": )";
  if (duration.frames) {
    AppendDecimal(json, *duration.frames);
  } else {
    json += "null";
  }
  json += R"(, "seconds": )";
  json += duration.seconds ? JsonSeconds(*duration.seconds) : "null";
  json += '}';
}

// Begins with a comma, so the object must already hold a member. The value goes in without quotes
// and must itself be a valid JSON number.
void AppendNumber(std::string& json, const char* key, const std::string& value) {
  json += ", ";
  json += JsonString(key);
  json += ": ";
  // The commands write numbers in plain signed decimal, which JSON takes as it is.
  json += value;
}

// The sample rate by which frames and samples become seconds, when the
// format gives one.
std::optional<std::uint32_t> RateOf(const wav::ChunkWalk& walk) {
  if (!walk.format || walk.format->sampleRate == 0) return std::nullopt;
  return walk.format->sampleRate;
}

// Seconds with three decimals, as the data line gives them.
void AppendFixedSeconds(std::string& line, double seconds) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 3);
  line.append(text.data(), result.ptr);
}

// A count of samples at a rate as a time of day: "00:00:25.720".
void AppendClock(std::string& line, std::uint64_t samples, std::uint32_t rate) {
  const std::uint64_t millis = samples / rate * 1000 + samples % rate * 1000 / rate;
  const auto two = [&line](std::uint64_t value) {
    if (value < 10) line += '0';
    AppendDecimal(line, value);
  };
  two(millis / 3'600'000);
  line += ':';
  two(millis / 60'000 % 60);
  line += ':';
  two(millis / 1000 % 60);
  line += '.';
  const std::uint64_t fraction = millis % 1000;
  if (fraction < 100) line += '0';
  two(fraction);
}

std::string UmidHex(const std::vector<std::uint8_t>& umid) {
  std::string hex;
  hex.reserve(umid.size() * 2);
  for (const std::uint8_t byte : umid) wav::AppendHexDigits(hex, byte, 2, wav::HexLetters::kUpper);
  return hex;
}

// The lines of a bext chunk's fields, each through `row`.
template <typename Row>
void AppendBextLines(std::string& lines, const Row& row, const wav::Bext& bext, std::optional<std::uint32_t> rate) {
  const auto text = [&](std::string_view caption, std::string_view value) {
    wav::AppendEscapedText(row(caption), value);
    lines += '\n';
  };
  text(kBextDescriptionCaption, bext.description);
  text(kBextOriginatorCaption, bext.originator);
  text(kBextReferenceCaption, bext.originatorReference);
  text(kBextDateCaption, bext.originationDate);
  text(kBextTimeCaption, bext.originationTime);
  if (bext.timeReference) {
    AppendDecimal(row(kBextTimeReferenceCaption), *bext.timeReference);
    lines += " samples";
    if (rate) {
      lines += ", ";
      AppendClock(lines, *bext.timeReference, *rate);
      lines += " at ";
      AppendDecimal(lines, *rate);
      lines += " Hz";
    }
    lines += '\n';
  }
  if (bext.version) {
    AppendDecimal(row(kBextVersionCaption), *bext.version);
    lines += '\n';
  }
  if (!bext.umid.empty()) row(kBextUmidCaption) += UmidHex(bext.umid) + '\n';
  text(kBextHistoryCaption, bext.codingHistory);
}

// The metadata's lines, each through `row`, which writes the caption and
// the spaces before the value.
template <typename Row>
void AppendMetadataLines(std::string& lines, const Row& row, const wav::Metadata& metadata,
                         const wav::ChunkWalk& walk) {
  const auto text = [&](std::string_view caption, std::string_view value) {
    wav::AppendEscapedText(row(caption), value);
    lines += '\n';
  };
  for (const wav::InfoTag& tag : metadata.info) {
    wav::AppendEscapedText(row(kInfoCaption), wav::ChunkIdText(tag.id));
    lines += "  ";
    wav::AppendEscapedText(lines, tag.text);
    lines += '\n';
  }
  const std::optional<std::uint32_t> rate = RateOf(walk);
  if (metadata.bext) AppendBextLines(lines, row, *metadata.bext, rate);
  if (metadata.ixml) {
    const wav::Ixml& ixml = *metadata.ixml;
    row(kIxmlCaption) += "at ";
    AppendDecimal(lines, ixml.offset);
    lines += ", ";
    AppendDecimal(lines, ixml.size);
    lines += " bytes\n";
    if (ixml.project) text(kIxmlProjectCaption, *ixml.project);
    if (ixml.scene) text(kIxmlSceneCaption, *ixml.scene);
    if (ixml.take) text(kIxmlTakeCaption, *ixml.take);
    if (ixml.tape) text(kIxmlTapeCaption, *ixml.tape);
  }
  for (const wav::CuePoint& cue : metadata.cues) {
    AppendDecimal(row(kCueCaption), cue.id);
    lines += " at frame ";
    AppendDecimal(lines, cue.frame);
    if (rate) {
      lines += ", ";
      AppendFixedSeconds(lines, static_cast<double>(cue.frame) / *rate);
      lines += " s";
    }
    lines += '\n';
    if (cue.label) text(kCueLabelCaption, *cue.label);
    if (cue.note) text(kCueNoteCaption, *cue.note);
  }
  for (const std::string& warning : metadata.warnings) text(kMetadataWarningCaption, warning);
}

void AppendJsonText(std::string& json, const char* key, std::string_view text) {
  json += ", ";
  json += JsonString(key);
  json += ": ";
  json += JsonName(text);
}

void AppendJsonOptionalText(std::string& json, const char* key, const std::optional<std::string>& text) {
  if (text) {
    AppendJsonText(json, key, *text);
  } else {
    json += ", ";
    json += JsonString(key);
    json += ": null";
  }
}

// The bext chunk's fields as a JSON object, or null without one.
void AppendBextJson(std::string& json, const wav::Bext* found, std::optional<std::uint32_t> rate) {
  if (found != nullptr) {
    const wav::Bext& bext = *found;
    json += R"({"description": )" + JsonName(bext.description);
    AppendJsonText(json, "originator", bext.originator);
    AppendJsonText(json, "originatorReference", bext.originatorReference);
    AppendJsonText(json, "originationDate", bext.originationDate);
    AppendJsonText(json, "originationTime", bext.originationTime);
    json += R"(, "timeReference": )";
    json += bext.timeReference ? wav::DecimalText(*bext.timeReference) : "null";
    json += R"(, "timeReferenceSeconds": )";
    json += bext.timeReference && rate ? JsonSeconds(static_cast<double>(*bext.timeReference) / *rate) : "null";
    json += R"(, "version": )";
    json += bext.version ? wav::DecimalText(*bext.version) : "null";
    json += R"(, "umid": )";
    json += bext.umid.empty() ? "null" : '"' + UmidHex(bext.umid) + '"';
    AppendJsonText(json, "codingHistory", bext.codingHistory);
    json += '}';
  } else {
    json += "null";
  }
}

// Appends ", \"metadata\": {...}".
void AppendMetadataJson(std::string& json, const wav::Metadata& metadata, const wav::ChunkWalk& walk) {
  const std::optional<std::uint32_t> rate = RateOf(walk);
  json += R"(, "metadata": {"info": [)";
  for (const wav::InfoTag& tag : metadata.info) {
    if (&tag != &metadata.info.front()) json += ", ";
    json += R"({"id": )" + JsonString(wav::ChunkIdText(tag.id));
    AppendJsonText(json, "text", tag.text);
    json += '}';
  }
  json += R"(], "bext": )";
  AppendBextJson(json, metadata.bext ? &*metadata.bext : nullptr, rate);
  json += R"(, "ixml": )";
  if (metadata.ixml) {
    const wav::Ixml& ixml = *metadata.ixml;
    json += R"({"offset": )";
    AppendDecimal(json, ixml.offset);
    json += R"(, "size": )";
    AppendDecimal(json, ixml.size);
    AppendJsonOptionalText(json, "project", ixml.project);
    AppendJsonOptionalText(json, "scene", ixml.scene);
    AppendJsonOptionalText(json, "take", ixml.take);
    AppendJsonOptionalText(json, "tape", ixml.tape);
    json += '}';
  } else {
    json += "null";
  }
  json += R"(, "cues": [)";
  for (const wav::CuePoint& cue : metadata.cues) {
    if (&cue != &metadata.cues.front()) json += ", ";
    json += R"({"id": )";
    AppendDecimal(json, cue.id);
    json += R"(, "frame": )";
    AppendDecimal(json, cue.frame);
    json += R"(, "seconds": )";
    json += rate ? JsonSeconds(static_cast<double>(cue.frame) / *rate) : "null";
    AppendJsonOptionalText(json, "label", cue.label);
    AppendJsonOptionalText(json, "note", cue.note);
    json += '}';
  }
  json += R"(], "warnings": [)";
  for (const std::string& warning : metadata.warnings) {
    if (&warning != &metadata.warnings.front()) json += ", ";
    json += JsonString(warning);
  }
  json += "]}";
}

// Every value starts two spaces after the longest caption of the rows
// shown: those that every display has, as the ones that only some have
// are never longer.
constexpr std::size_t kAlways = std::max({std::string_view("File").size(), std::string_view(kFileLengthCaption).size(),
                                          std::string_view(kCorrectChunkSizeCaption).size(),
                                          std::string_view(kCorrectDataSizeCaption).size(), kCanonicalCaption.size()});
static_assert(std::max({kChunkCaption.size(),
                        kChunksCaption.size(),
                        kFormatCaption.size(),
                        kDataCaption.size(),
                        kTrailingCaption.size(),
                        kInfoCaption.size(),
                        kBextDescriptionCaption.size(),
                        kBextOriginatorCaption.size(),
                        kBextReferenceCaption.size(),
                        kBextDateCaption.size(),
                        kBextTimeCaption.size(),
                        kBextTimeReferenceCaption.size(),
                        kBextVersionCaption.size(),
                        kBextUmidCaption.size(),
                        kBextHistoryCaption.size(),
                        kIxmlCaption.size(),
                        kIxmlProjectCaption.size(),
                        kIxmlSceneCaption.size(),
                        kIxmlTakeCaption.size(),
                        kIxmlTapeCaption.size(),
                        kCueCaption.size(),
                        kCueLabelCaption.size(),
                        kCueNoteCaption.size(),
                        kMetadataWarningCaption.size()}) <= kAlways);

// The rows of a display's lines, each a caption and the spaces up to the
// values, which start in one column.
class Rows {
 public:
  Rows(std::string& lines, std::size_t width) : lines_(lines), width_(width) {}
  // Starts a row with its caption; the value follows.
  std::string& operator()(std::string_view caption) const {
    lines_ += caption;
    lines_.append(width_ + 2 - caption.size(), ' ');
    return lines_;
  }

 private:
  std::string& lines_;
  std::size_t width_;
};

// The lines of the chunks that the walk found, of the format and the data,
// and of the bytes after the form's end.
void AppendChunkLines(const Rows& row, std::string& lines, const wav::ChunkWalk& chunks) {
  for (const wav::Chunk& chunk : chunks.chunks) {
    wav::AppendEscapedText(row(kChunkCaption), wav::ChunkIdText(chunk.id));
    lines += " at ";
    AppendDecimal(lines, chunk.offset);
    lines += ", size ";
    AppendDecimal(lines, chunk.size);
    if (chunk.pastEnd) lines += ", past the end of the file";
    lines += '\n';
  }
  if (chunks.form == wav::Form::kRifx) {
    row(kChunksCaption) += "none: a big-endian RIFX file, which is not read here\n";
  } else if (chunks.end == wav::ChunkWalkEnd::kNotRiffWave) {
    row(kChunksCaption) += "none: not a RIFF, RF64 or BW64 WAVE file\n";
  } else if (chunks.chunks.empty()) {
    row(kChunksCaption) += "none\n";
  } else if (chunks.end == wav::ChunkWalkEnd::kChunkLimit) {
    row(kChunksCaption) += "stopped after ";
    AppendDecimal(lines, wav::kMaxChunks);
    lines += "; the file goes on\n";
  }
  if (chunks.form != wav::Form::kNone && chunks.form != wav::Form::kRifx) {
    AppendFormatLine(row(kFormatCaption), chunks);
    lines += '\n';
    AppendDataLine(row(kDataCaption), chunks);
    lines += '\n';
  }
  if (chunks.end == wav::ChunkWalkEnd::kFormEnd) {
    AppendDecimal(row(kTrailingCaption), chunks.trailingBytes);
    lines += ", after the form's end at ";
    AppendDecimal(lines, chunks.FormEnd());
    lines += '\n';
  }
}

}  // namespace

std::string DisplayLines(std::string_view path, const wav::HeaderFieldSet& fields, const SizeFields& sizes,
                         const commands::DisplayResult& report) {
  const wav::ChunkWalk& chunks = report.chunks;
  std::size_t width = kAlways;
  for (const wav::HeaderRow& header : wav::kHeaderRows)
    width = std::max(width, std::string_view(header.caption).size());
  std::string lines;
  lines.reserve(1024 + path.size());
  const Rows row(lines, width);
  wav::AppendEscapedText(row("File"), path);
  lines += '\n';
  for (const wav::HeaderRow& header : wav::kHeaderRows) {
    wav::AppendEscapedText(row(header.caption), fields.*header.text);
    lines += '\n';
  }
  row(kFileLengthCaption) += sizes.fileLength;
  lines += '\n';
  row(kCorrectChunkSizeCaption) += sizes.correctChunkSize;
  lines += '\n';
  row(kCorrectDataSizeCaption) += sizes.correctDataSize;
  lines += '\n';
  AppendChunkLines(row, lines, chunks);
  // The layout, and beside it sizes that do not match the file, which
  // --repair puts right.
  row(kCanonicalCaption) += chunks.canonical ? "yes" : "no";
  if (const SizeMatch match = SizeMatchOf(chunks); !match.Both()) match.AppendWhy(lines += "; ");
  lines += '\n';
  if (report.metadata) AppendMetadataLines(lines, row, *report.metadata, chunks);
  return lines;
}

std::string DisplayJson(std::string_view path, const wav::HeaderFieldSet& fields, const SizeFields& sizes,
                        const commands::DisplayResult& report) {
  const wav::ChunkWalk& chunks = report.chunks;
  std::string json = "{\"file\": " + JsonName(path) + ", \"ok\": true";
  if (report.stream) json += R"(, "stream": true)";
  for (std::size_t i = 0; i < kJsonFields.size(); ++i) {
    const std::string& text = fields.*wav::kHeaderRows[i].text;
    if (kJsonFields[i].id) {
      json += ", " + JsonString(kJsonFields[i].key) + ": " + JsonString(text);
    } else {
      AppendNumber(json, kJsonFields[i].key, text);
    }
  }
  AppendNumber(json, "FileLength", sizes.fileLength);
  AppendNumber(json, "CorrectChunkSize", sizes.correctChunkSize);
  AppendNumber(json, "CorrectDataSize", sizes.correctDataSize);
  json += R"(, "chunks": [)";
  for (const wav::Chunk& chunk : chunks.chunks) {
    if (&chunk != &chunks.chunks.front()) json += ", ";
    json += R"({"id": )" + JsonString(wav::ChunkIdText(chunk.id));
    AppendNumber(json, "offset", wav::DecimalText(chunk.offset));
    AppendNumber(json, "size", wav::DecimalText(chunk.size));
    if (chunk.pastEnd) json += R"(, "pastEnd": true)";
    json += '}';
  }
  json += ']';
  if (chunks.end == wav::ChunkWalkEnd::kChunkLimit) json += R"(, "moreChunks": true)";
  const SizeMatch sizeMatch = SizeMatchOf(chunks);
  json += R"(, "canonical": )";
  json += chunks.canonical ? "true" : "false";
  json += R"(, "sizesMatch": )";
  json += !sizeMatch.judged ? "null" : sizeMatch.Both() ? "true" : "false";
  json += R"(, "format": )" + FormatJson(chunks) + R"(, "data": )";
  AppendDataJson(json, chunks);
  json += R"(, "trailingBytes": )" + wav::DecimalText(chunks.trailingBytes);
  if (report.metadata) AppendMetadataJson(json, *report.metadata, chunks);
  json += '}';
  return json;
}

}  // namespace cli
