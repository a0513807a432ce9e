// SPDX-License-Identifier: MIT
#pragma once

// The create's report as the command line prints it, and the object of a
// display or a create that failed.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

/// {"file": PATH, "output": OUTPUT, "ok": true, "form": FORM}, FORM the id
/// that the output starts with: "RIFF", or "RF64" for sound past the 32-bit
/// sizes.
std::string CreatedJson(std::string_view path, std::string_view output, std::string_view form);
/// {"file": PATH, "ok": false, "error": MESSAGE}
std::string FailedJson(std::string_view path, std::string_view message);

/// The progress of a copy in words, as dd's status=progress and pv tell it:
/// how many MiB of how many, the share, the rate since the copy began
/// `elapsed` ago and the time left at that rate ("take.raw: 1408 of 4096 MiB
/// (34%), 512.0 MiB/s, 0:05 left"); of a stream, whose total is
/// commands::kUnknownLength, how many MiB and the rate. Before any byte or
/// any time has gone by there is no rate, and neither is told.
std::string ProgressText(std::string_view name, std::int64_t copied, std::int64_t total,
                         std::chrono::nanoseconds elapsed);

}  // namespace cli
