// SPDX-License-Identifier: MIT
#pragma once

// The repair's report as the command line prints it, beside the display's
// and the create's lines in cli/command_line.h.

#include <string>
#include <string_view>

#include "commands/repair_command.h"

namespace cli {

/// One line for people, without its '\n', escaped as the command line
/// escapes every line: each header field that was rebuilt (or, in a dry
/// run, would be) with its old and new bytes in hexadecimal and its offset,
/// then each size with its old and new value and its offset; or that the
/// sizes were right already.
std::string RepairLine(std::string_view path, const commands::RepairReport& report, bool dryRun);

/// One line of JSON, without its '\n':
/// {"file": PATH, "ok": true, "repaired": BOOL, "dryRun": BOOL,
///  "rebuilt": [{"field": NAME, "offset": N, "old": HEX, "new": HEX}, ...],
///  "writes": [{"field": NAME, "offset": N, "old": N, "new": N}, ...],
///  "data": {"offset": N, "size": N}, "riffSize": N},
/// with "rebuilt" empty when the header was whole and "writes" empty when
/// the sizes were right. A failure is FailedJson's
/// object with "repaired": false.
std::string RepairJson(std::string_view path, const commands::RepairReport& report, bool dryRun);
std::string RepairFailedJson(std::string_view path, std::string_view message);

}  // namespace cli
