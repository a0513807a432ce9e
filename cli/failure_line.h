// SPDX-License-Identifier: MIT
#pragma once

// The one function that writes a failure on standard error, for the
// commands' failures and the program's own alike, as coreutils' error() is.

#include <string>
#include <string_view>

namespace cli {

/// The program's name, which begins each line it writes on standard error.
inline constexpr std::string_view kProgramName = "wavheader";

/// A failure as one line of standard error, in the form of every failure
/// line: "PROGRAM: cannot ACTION 'FILE': WHY" (commands::FailureText), the
/// file as the user gave it, and both it and WHY with the escapes that a
/// terminal needs (wav::EscapedText). Without a file: "PROGRAM: cannot
/// ACTION: WHY".
std::string FailureLine(std::string_view program, std::string_view action, std::string_view file, std::string_view why);

}  // namespace cli
