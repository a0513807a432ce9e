// SPDX-License-Identifier: MIT
#include "cli/create_report.h"

#include "commands/host.h"
#include "wav/escapes.h"
#include "wav/header_fields.h"

namespace cli {

using wav::JsonName;
using wav::JsonString;

// The literals hold no quotes around the values, because JsonName and JsonString supply them along
// with the escapes.
std::string CreatedJson(std::string_view path, std::string_view output, std::string_view form) {
  return R"({"file": )" + JsonName(path) + R"(, "output": )" + JsonName(output) + R"(, "ok": true, "form": )" +
         JsonString(form) + "}";
}

std::string FailedJson(std::string_view path, std::string_view message) {
  return R"({"file": )" + JsonName(path) + R"(, "ok": false, "error": )" + JsonString(message) + "}";
}

std::string ProgressText(std::string_view name, std::int64_t copied, std::int64_t total) {
  constexpr std::int64_t kMiB = 1 << 20;
  // Tested first, since an unknown total can be neither divided into MiB nor turned into a share.
  if (total == commands::kUnknownLength)
    return wav::EscapedText(name) + ": " + wav::DecimalText(copied / kMiB) + " MiB";
  // MiB are rounded down: 1572864 of 3145728 bytes reads "1 of 3 MiB". The share is taken from the
  // bytes, not from these rounded figures.
  return wav::EscapedText(name) + ": " + wav::DecimalText(copied / kMiB) + " of " + wav::DecimalText(total / kMiB) +
         " MiB (" + wav::DecimalText(commands::PerCentCopied(copied, total)) + "%)";
}

}  // namespace cli
