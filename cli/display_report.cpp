// SPDX-License-Identifier: MIT
#include "cli/display_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "wav/escapes.h"

namespace cli {
namespace {

using commands::SizeFields;
using wav::EscapedText;
using wav::JsonName;
using wav::JsonString;

// The window's names of the header's fields, in the order of wav::kHeaderRows,
// and whether each is one of the four-character ids.
struct JsonField {
  const char* key;
  bool id;
};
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
static_assert(kJsonFields.size() == wav::kHeaderRows.size());

// The captions of the lines that list a file's chunks.
constexpr std::string_view kChunkCaption = "Chunk";
constexpr std::string_view kChunksCaption = "Chunks";
constexpr std::string_view kCanonicalCaption = "Canonical 44-byte layout";
constexpr std::string_view kFormatCaption = "Sound format";
constexpr std::string_view kDataCaption = "Sound data";
constexpr std::string_view kTrailingCaption = "Trailing bytes";

std::string Unsigned(std::uint64_t value) { return wav::UnsignedDecimalText(value); }

// The sample frames of the data and how long they play, where the format
// tells them.
struct Duration {
  std::optional<std::uint64_t> frames;
  std::optional<double> seconds;
};
Duration DurationOf(const wav::ChunkWalk& walk) {
  Duration duration;
  const wav::Chunk* data = walk.Data();
  if (data == nullptr || !walk.format) return duration;
  const wav::WaveFormat& format = *walk.format;
  if (format.StoredInFrames() && format.blockAlign > 0) {
    duration.frames = data->size / format.blockAlign;
    if (format.sampleRate > 0) duration.seconds = static_cast<double>(*duration.frames) / format.sampleRate;
  } else if (format.byteRate > 0) {
    duration.seconds = static_cast<double>(data->size) / format.byteRate;
  }
  return duration;
}

// A number of seconds as JSON gives it: the shortest text that reads back
// as the same double.
std::string JsonSeconds(double seconds) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), seconds);
  return {text.data(), result.ptr};
}

std::string FormatLine(const wav::ChunkWalk& walk) {
  if (!walk.format) return walk.fmtIndex ? R"(a "fmt " chunk too short to read)" : R"(no "fmt " chunk)";
  const wav::WaveFormat& format = *walk.format;
  std::string kind = format.extensible ? "extensible " + wav::FormatCodeText(format.extensible->subFormat)
                                       : wav::FormatCodeText(format.audioFormat);
  return kind + ", " + Unsigned(format.channels) + (format.channels == 1 ? " channel, " : " channels, ") +
         Unsigned(format.sampleRate) + " Hz, " + Unsigned(format.bitsPerSample) + " bits";
}

std::string DataLine(const wav::ChunkWalk& walk) {
  const wav::Chunk* data = walk.Data();
  if (data == nullptr) return R"(no "data" chunk)";
  std::string line = "at " + wav::DecimalText(data->offset) + ", " + Unsigned(data->size) + " bytes";
  const Duration duration = DurationOf(walk);
  if (duration.frames) line += ", " + Unsigned(*duration.frames) + " frames";
  if (duration.seconds) {
    std::array<char, 32> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), *duration.seconds, std::chars_format::fixed, 3);
    line += ", " + std::string(text.data(), result.ptr) + " s";
  }
  return line;
}

std::string FormatJson(const wav::ChunkWalk& walk) {
  if (!walk.format) return "null";
  const wav::WaveFormat& format = *walk.format;
  std::string json = R"({"audioFormat": )" + Unsigned(format.audioFormat) + R"(, "channels": )" +
                     Unsigned(format.channels) + R"(, "sampleRate": )" + Unsigned(format.sampleRate) +
                     R"(, "byteRate": )" + Unsigned(format.byteRate) + R"(, "blockAlign": )" +
                     Unsigned(format.blockAlign) + R"(, "bitsPerSample": )" + Unsigned(format.bitsPerSample);
  if (format.extensible) {
    json += R"(, "validBits": )" + Unsigned(format.extensible->validBits) + R"(, "channelMask": )" +
            Unsigned(format.extensible->channelMask) + R"(, "subFormat": )" + Unsigned(format.extensible->subFormat);
  }
  return json + '}';
}

std::string DataJson(const wav::ChunkWalk& walk) {
  const wav::Chunk* data = walk.Data();
  if (data == nullptr) return "null";
  const Duration duration = DurationOf(walk);
  return R"({"offset": )" + wav::DecimalText(data->offset) + R"(, "size": )" + Unsigned(data->size) +
         R"(, "frames": )" + (duration.frames ? Unsigned(*duration.frames) : "null") + R"(, "seconds": )" +
         (duration.seconds ? JsonSeconds(*duration.seconds) : "null") + '}';
}

void AppendNumber(std::string& json, const char* key, const std::string& value) {
  json += ", ";
  json += JsonString(key);
  json += ": ";
  // The commands write numbers in plain signed decimal, which JSON takes as it is.
  json += value;
}

}  // namespace

std::string DisplayLines(std::string_view path, const wav::HeaderFieldSet& fields, const SizeFields& sizes,
                         const wav::ChunkWalk& chunks) {
  std::vector<std::pair<std::string_view, std::string>> rows;
  rows.emplace_back("File", EscapedText(path));
  for (const wav::HeaderRow& row : wav::kHeaderRows) rows.emplace_back(row.caption, EscapedText(fields.*row.text));
  rows.emplace_back(kFileLengthCaption, sizes.fileLength);
  rows.emplace_back(kCorrectChunkSizeCaption, sizes.correctChunkSize);
  rows.emplace_back(kCorrectDataSizeCaption, sizes.correctDataSize);
  for (const wav::Chunk& chunk : chunks.chunks) {
    rows.emplace_back(kChunkCaption, EscapedText(wav::ChunkIdText(chunk.id)) + " at " + wav::DecimalText(chunk.offset) +
                                         ", size " + Unsigned(chunk.size) +
                                         (chunk.pastEnd ? ", past the end of the file" : ""));
  }
  if (chunks.form == wav::Form::kRifx) {
    rows.emplace_back(kChunksCaption, "none: a big-endian RIFX file, which is not read here");
  } else if (chunks.end == wav::ChunkWalkEnd::kNotRiffWave) {
    rows.emplace_back(kChunksCaption, "none: not a RIFF, RF64 or BW64 WAVE file");
  } else if (chunks.chunks.empty()) {
    rows.emplace_back(kChunksCaption, "none");
  } else if (chunks.end == wav::ChunkWalkEnd::kChunkLimit) {
    rows.emplace_back(kChunksCaption, "stopped after " + wav::DecimalText(wav::kMaxChunks) + "; the file goes on");
  }
  if (chunks.form != wav::Form::kNone && chunks.form != wav::Form::kRifx) {
    rows.emplace_back(kFormatCaption, FormatLine(chunks));
    rows.emplace_back(kDataCaption, DataLine(chunks));
  }
  if (chunks.end == wav::ChunkWalkEnd::kFormEnd) {
    rows.emplace_back(kTrailingCaption, wav::DecimalText(chunks.trailingBytes) + ", after the form's end at " +
                                            wav::DecimalText(chunks.FormEnd()));
  }
  rows.emplace_back(kCanonicalCaption, chunks.canonical ? "yes" : "no");

  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string lines;
  for (const auto& [caption, value] : rows) {
    lines += caption;
    lines.append(width + 2 - caption.size(), ' ');
    lines += value;
    lines += '\n';
  }
  return lines;
}

std::string DisplayJson(std::string_view path, const wav::HeaderFieldSet& fields, const SizeFields& sizes,
                        const wav::ChunkWalk& chunks, bool stream) {
  std::string json = "{\"file\": " + JsonName(path) + ", \"ok\": true";
  if (stream) json += R"(, "stream": true)";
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
    AppendNumber(json, "size", Unsigned(chunk.size));
    if (chunk.pastEnd) json += R"(, "pastEnd": true)";
    json += '}';
  }
  json += ']';
  if (chunks.end == wav::ChunkWalkEnd::kChunkLimit) json += R"(, "moreChunks": true)";
  json += R"(, "canonical": )";
  json += chunks.canonical ? "true" : "false";
  json += R"(, "format": )" + FormatJson(chunks) + R"(, "data": )" + DataJson(chunks);
  json += R"(, "trailingBytes": )" + wav::DecimalText(chunks.trailingBytes) + '}';
  return json;
}

}  // namespace cli
