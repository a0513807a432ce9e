// SPDX-License-Identifier: MIT
#include "cli/repair_report.h"

#include "wav/escapes.h"
#include "wav/header_fields.h"

namespace cli {
namespace {

using wav::EscapedText;
using wav::JsonString;

std::string Decimal(std::uint32_t value) { return wav::DecimalText(value); }

}  // namespace

std::string RepairLine(std::string_view path, const commands::RepairResult& result) {
  if (!result.Ok()) return EscapedText(result.message);
  const std::string quoted = '"' + std::string(path) + '"';
  if (!result.repaired) {
    return EscapedText(quoted + " is right already: ChunkSize " + Decimal(result.newChunkSize) + ", Subchunk2Size " +
                       Decimal(result.newDataSize));
  }
  return EscapedText("Repaired " + quoted + ": ChunkSize " + Decimal(result.oldChunkSize) + " -> " +
                     Decimal(result.newChunkSize) + ", Subchunk2Size " + Decimal(result.oldDataSize) + " -> " +
                     Decimal(result.newDataSize));
}

std::string RepairJson(std::string_view path, const commands::RepairResult& result) {
  std::string json = R"({"file": )" + JsonString(path);
  if (!result.Ok()) return json + R"(, "ok": false, "repaired": false, "error": )" + JsonString(result.message) + "}";
  json += R"(, "ok": true, "repaired": )";
  json += result.repaired ? "true" : "false";
  json += R"(, "ChunkSize": {"old": )" + Decimal(result.oldChunkSize) + R"(, "new": )" + Decimal(result.newChunkSize);
  json += R"(}, "Subchunk2Size": {"old": )" + Decimal(result.oldDataSize) + R"(, "new": )" +
          Decimal(result.newDataSize) + "}}";
  return json;
}

}  // namespace cli
