// SPDX-License-Identifier: MIT
#include "cli/repair_report.h"

#include "commands/message.h"
#include "text/escapes.h"
#include "text/numbers.h"
#include "wav/header_fields.h"

namespace cli {
namespace {

using commands::HeaderWrite;
using commands::SizeWrite;
using wav::EscapedText;
using wav::JsonString;

// The field's name as JSON gives it.
const char* JsonFieldName(SizeWrite::Field field) {
  switch (field) {
    case SizeWrite::Field::kDataSize:
      return "dataSize";
    case SizeWrite::Field::kRiffSize:
      return "riffSize";
    case SizeWrite::Field::kDs64DataSize:
      return "ds64.dataSize";
    case SizeWrite::Field::kDs64RiffSize:
      return "ds64.riffSize";
  }
  // Reached only by a value that is none of the enumerators; a new one needs its own case above,
  // or its JSON name would be empty.
  return "";
}

// The rebuilt field's name as JSON gives it.
const char* JsonFieldName(HeaderWrite::Field field) {
  switch (field) {
    case HeaderWrite::Field::kFmtId:
      return "fmtId";
    case HeaderWrite::Field::kFmtSize:
      return "fmtSize";
    case HeaderWrite::Field::kFmtData:
      return "fmtData";
    case HeaderWrite::Field::kDataId:
      return "dataId";
    case HeaderWrite::Field::kWaveId:
      return "waveId";
    case HeaderWrite::Field::kFormId:
      return "formId";
  }
  return "";
}

// The bytes as two hexadecimal digits each, in the file's order: "52494646".
std::string HexText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // The width of 2 keeps a leading zero, so a byte of 10 gives "0A" and each pair of digits stays
  // one byte.
  for (const std::uint8_t byte : bytes) wav::AppendHexDigits(text, byte, 2, wav::HexLetters::kUpper);
  return text;
}

}  // namespace

std::string RepairLine(std::string_view path, const commands::RepairReport& report, bool dryRun) {
  const std::string quoted = commands::QuotedName(path);
  // Both lists must be empty: a file may need only its header fields rebuilt, or only its sizes
  // written.
  if (report.rebuilt.empty() && report.writes.empty()) {
    return EscapedText(quoted + " is right already: data size " + wav::DecimalText(report.dataSize) + " at " +
                       wav::DecimalText(static_cast<std::uint64_t>(report.dataOffset)) + ", RIFF size " +
                       wav::DecimalText(report.riffSize));
  }
  std::string line = (dryRun ? "Would repair " : "Repaired ") + quoted + ":";
  for (const HeaderWrite& write : report.rebuilt) {
    // Comparing addresses finds the first element, which works because the loop variable is a
    // reference; with a copy, even the first would get a comma.
    if (&write != &report.rebuilt.front()) line += ',';
    line += ' ' + commands::HeaderFieldText(write.field) + ' ' + HexText(write.oldBytes) + " -> " +
            HexText(write.newBytes) + " at " + wav::DecimalText(static_cast<std::uint64_t>(write.offset));
  }
  for (const SizeWrite& write : report.writes) {
    // The sizes continue the same sentence, so their first one also takes a comma when a rebuilt
    // field stands before it: one rebuilt field and two sizes give two commas.
    if (&write != &report.writes.front() || !report.rebuilt.empty()) line += ',';
    line += ' ' + commands::SizeFieldText(write.field) + ' ' + wav::DecimalText(write.oldValue) + " -> " +
            wav::DecimalText(write.newValue) + " at " + wav::DecimalText(static_cast<std::uint64_t>(write.offset));
  }
  // Escaped once, as a whole; escaping the quoted path earlier as well would treat it twice.
  return EscapedText(line);
}

// Unlike the line for people, this has one shape for every report: a file with nothing to change
// gives two empty lists and still its data and RIFF sizes.
std::string RepairJson(std::string_view path, const commands::RepairReport& report, bool dryRun) {
  std::string json = R"({"file": )" + wav::JsonName(path) + R"(, "ok": true, "repaired": )";
  // Taken from the report as it stands, not worked out from the lists or from `dryRun`.
  json += report.repaired ? "true" : "false";
  json += R"(, "dryRun": )";
  json += dryRun ? "true" : "false";
  json += R"(, "rebuilt": [)";
  for (const HeaderWrite& write : report.rebuilt) {
    if (&write != &report.rebuilt.front()) json += ", ";
    // Old and new bytes are quoted, as hex digits are no JSON number; the sizes further down go in
    // as plain numbers.
    json += R"({"field": ")" + std::string(JsonFieldName(write.field)) + R"(", "offset": )" +
            wav::DecimalText(static_cast<std::uint64_t>(write.offset)) + R"(, "old": ")" + HexText(write.oldBytes) +
            R"(", "new": ")" + HexText(write.newBytes) + "\"}";
  }
  json += R"(], "writes": [)";
  for (const SizeWrite& write : report.writes) {
    // This list has its own brackets, so its commas do not depend on the rebuilt fields.
    if (&write != &report.writes.front()) json += ", ";
    json += R"({"field": ")" + std::string(JsonFieldName(write.field)) + R"(", "offset": )" +
            wav::DecimalText(static_cast<std::uint64_t>(write.offset)) + R"(, "old": )" +
            wav::DecimalText(write.oldValue) + R"(, "new": )" + wav::DecimalText(write.newValue) + "}";
  }
  json += R"(], "data": {"offset": )" + wav::DecimalText(static_cast<std::uint64_t>(report.dataOffset)) +
          R"(, "size": )" + wav::DecimalText(report.dataSize) + R"(}, "riffSize": )" +
          wav::DecimalText(report.riffSize) + "}";
  return json;
}

std::string RepairFailedJson(std::string_view path, std::string_view message) {
  // Begins with the same "file" and "ok" as a success, so a reader can test "ok" before it looks
  // for the members that only a success has.
  return R"({"file": )" + wav::JsonName(path) + R"(, "ok": false, "repaired": false, "error": )" + JsonString(message) +
         "}";
}

}  // namespace cli
