// SPDX-License-Identifier: MIT
#include "cli/create_report.h"

#include <algorithm>
#include <cmath>

#include "commands/host.h"
#include "text/escapes.h"
#include "wav/header_fields.h"

namespace cli {

using wav::JsonName;
using wav::JsonString;

// Builds the texts that report on a create: a JSON object for success or failure, and a progress
// line for a copy under way. Paths go through JsonName, the form and the message through
// JsonString, so the literals here hold only keys and punctuation. Each function works from its
// arguments alone.
std::string CreatedJson(std::string_view path, std::string_view output, std::string_view form) {
  return R"({"file": )" + JsonName(path) + R"(, "output": )" + JsonName(output) + R"(, "ok": true, "form": )" +
         JsonString(form) + "}";
}

std::string FailedJson(std::string_view path, std::string_view message) {
  return R"({"file": )" + JsonName(path) + R"(, "ok": false, "error": )" + JsonString(message) + "}";
}

namespace {

// Seconds as a clock shows them: "0:05", "12:34", "1:02:03".
std::string ClockText(std::int64_t seconds) {
  const auto twoDigits = [](std::int64_t value) { return (value < 10 ? "0" : "") + wav::DecimalText(value); };
  const std::int64_t hours = seconds / 3600;
  const std::string minutesAndSeconds = twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
  if (hours > 0) return wav::DecimalText(hours) + ":" + minutesAndSeconds;
  // Below an hour the minutes lose their leading zero: 5 gives "0:05", 754 gives "12:34".
  return wav::DecimalText(seconds / 60) + ":" + twoDigits(seconds % 60);
}

}  // namespace

std::string ProgressText(std::string_view name, std::int64_t copied, std::int64_t total,
                         std::chrono::nanoseconds elapsed) {
  constexpr std::int64_t kMiB = 1 << 20;
  std::string text = wav::EscapedText(name) + ": " + wav::DecimalText(copied / kMiB);
  if (total != commands::kUnknownLength) {
    text += " of " + wav::DecimalText(total / kMiB) + " MiB (" +
            wav::DecimalText(commands::PerCentCopied(copied, total)) + "%)";
  } else {
    text += " MiB";
  }
  // Also keeps the divisions below from a zero time or a zero rate.
  if (copied <= 0 || elapsed.count() <= 0) return text;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double bytesPerSecond = static_cast<double>(copied) / seconds;
  // Whole tenths, cut rather than rounded: 3 MiB in 2 seconds gives 15, shown as "1.5".
  const auto tenths = static_cast<std::int64_t>(bytesPerSecond * 10 / kMiB);
  text += ", " + wav::DecimalText(tenths / 10) + "." + wav::DecimalText(tenths % 10) + " MiB/s";
  if (total == commands::kUnknownLength) return text;
  // Whole seconds, rounded up: a copy with bytes left has time left.
  const double left = static_cast<double>(std::max<std::int64_t>(total - copied, 0)) / bytesPerSecond;
  // A copy that has passed its total has 0 bytes left, which reads "0:00 left".
  return text + ", " + ClockText(static_cast<std::int64_t>(std::ceil(left))) + " left";
}

}  // namespace cli
