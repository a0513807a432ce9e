// SPDX-License-Identifier: MIT
#pragma once

// The repair's result as the command line prints it, beside the display's
// and the create's lines in cli/command_line.h.

#include <string>
#include <string_view>

#include "commands/repair_command.h"

namespace cli {

/// One line for people, without its '\n', escaped as the command line
/// escapes every line: what was repaired, with the old and new sizes; that
/// the sizes were right already; or the failure's message.
std::string RepairLine(std::string_view path, const commands::RepairResult& result);

/// One line of JSON, without its '\n':
/// {"file": PATH, "ok": true, "repaired": BOOL, "ChunkSize": {"old": N, "new": N},
///  "Subchunk2Size": {"old": N, "new": N}}, or on failure
/// {"file": PATH, "ok": false, "repaired": false, "error": MESSAGE}.
std::string RepairJson(std::string_view path, const commands::RepairResult& result);

}  // namespace cli
