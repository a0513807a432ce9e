// SPDX-License-Identifier: MIT
#include "cli/repair_report.h"

#include "text/escapes.h"
#include "wav/header_fields.h"

namespace cli {
namespace {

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
  return "";
}

}  // namespace

std::string RepairLine(std::string_view path, const commands::RepairReport& report, bool dryRun) {
  const std::string quoted = '"' + std::string(path) + '"';
  if (report.writes.empty()) {
    return EscapedText(quoted + " is right already: data size " + wav::DecimalText(report.dataSize) + " at " +
                       wav::DecimalText(static_cast<std::uint64_t>(report.dataOffset)) + ", RIFF size " +
                       wav::DecimalText(report.riffSize));
  }
  std::string line = (dryRun ? "Would repair " : "Repaired ") + quoted + ":";
  for (const SizeWrite& write : report.writes) {
    if (&write != &report.writes.front()) line += ',';
    line += ' ' + commands::SizeFieldText(write.field) + ' ' + wav::DecimalText(write.oldValue) + " -> " +
            wav::DecimalText(write.newValue) + " at " + wav::DecimalText(static_cast<std::uint64_t>(write.offset));
  }
  return EscapedText(line);
}

std::string RepairJson(std::string_view path, const commands::RepairReport& report, bool dryRun) {
  std::string json = R"({"file": )" + wav::JsonName(path) + R"(, "ok": true, "repaired": )";
  json += report.repaired ? "true" : "false";
  json += R"(, "dryRun": )";
  json += dryRun ? "true" : "false";
  json += R"(, "writes": [)";
  for (const SizeWrite& write : report.writes) {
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
  return R"({"file": )" + wav::JsonName(path) + R"(, "ok": false, "repaired": false, "error": )" + JsonString(message) +
         "}";
}

}  // namespace cli
