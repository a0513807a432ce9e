// SPDX-License-Identifier: MIT
#include "cli/repair_report.h"

#include "commands/message.h"
#include "wav/escapes.h"
#include "wav/header_fields.h"

namespace cli {
namespace {

using commands::HeaderWrite;
using commands::SizeWrite;
using wav::EscapedText;
using wav::JsonString;

std::string Decimal(std::uint64_t value) { return wav::UnsignedDecimalText(value); }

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
  constexpr const char* kDigits = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4U];
    text += kDigits[byte & 0xFU];
  }
  return text;
}

}  // namespace

std::string RepairLine(std::string_view path, const commands::RepairReport& report, bool dryRun) {
  const std::string quoted = commands::QuotedName(path);
  if (report.rebuilt.empty() && report.writes.empty()) {
    return EscapedText(quoted + " is right already: data size " + Decimal(report.dataSize) + " at " +
                       Decimal(static_cast<std::uint64_t>(report.dataOffset)) + ", RIFF size " +
                       Decimal(report.riffSize));
  }
  std::string line = (dryRun ? "Would repair " : "Repaired ") + quoted + ":";
  for (const HeaderWrite& write : report.rebuilt) {
    if (&write != &report.rebuilt.front()) line += ',';
    line += ' ' + commands::HeaderFieldText(write.field) + ' ' + HexText(write.oldBytes) + " -> " +
            HexText(write.newBytes) + " at " + Decimal(static_cast<std::uint64_t>(write.offset));
  }
  for (const SizeWrite& write : report.writes) {
    if (&write != &report.writes.front() || !report.rebuilt.empty()) line += ',';
    line += ' ' + commands::SizeFieldText(write.field) + ' ' + Decimal(write.oldValue) + " -> " +
            Decimal(write.newValue) + " at " + Decimal(static_cast<std::uint64_t>(write.offset));
  }
  return EscapedText(line);
}

std::string RepairJson(std::string_view path, const commands::RepairReport& report, bool dryRun) {
  std::string json = R"({"file": )" + wav::JsonName(path) + R"(, "ok": true, "repaired": )";
  json += report.repaired ? "true" : "false";
  json += R"(, "dryRun": )";
  json += dryRun ? "true" : "false";
  json += R"(, "rebuilt": [)";
  for (const HeaderWrite& write : report.rebuilt) {
    if (&write != &report.rebuilt.front()) json += ", ";
    json += R"({"field": ")" + std::string(JsonFieldName(write.field)) + R"(", "offset": )" +
            Decimal(static_cast<std::uint64_t>(write.offset)) + R"(, "old": ")" + HexText(write.oldBytes) +
            R"(", "new": ")" + HexText(write.newBytes) + "\"}";
  }
  json += R"(], "writes": [)";
  for (const SizeWrite& write : report.writes) {
    if (&write != &report.writes.front()) json += ", ";
    json += R"({"field": ")" + std::string(JsonFieldName(write.field)) + R"(", "offset": )" +
            Decimal(static_cast<std::uint64_t>(write.offset)) + R"(, "old": )" + Decimal(write.oldValue) +
            R"(, "new": )" + Decimal(write.newValue) + "}";
  }
  json += R"(], "data": {"offset": )" + Decimal(static_cast<std::uint64_t>(report.dataOffset)) + R"(, "size": )" +
          Decimal(report.dataSize) + R"(}, "riffSize": )" + Decimal(report.riffSize) + "}";
  return json;
}

std::string RepairFailedJson(std::string_view path, std::string_view message) {
  return R"({"file": )" + wav::JsonName(path) + R"(, "ok": false, "repaired": false, "error": )" + JsonString(message) +
         "}";
}

}  // namespace cli
