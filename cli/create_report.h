// SPDX-License-Identifier: MIT
#pragma once

// The create's report as the command line prints it, and the object of a
// display or a create that failed.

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

/// The progress of a copy in words: how many MiB of how many, and the share;
/// of a stream, whose total is commands::kUnknownLength, how many MiB.
std::string ProgressText(std::string_view name, std::int64_t copied, std::int64_t total);

}  // namespace cli
