// SPDX-License-Identifier: MIT
#pragma once

// The exit statuses of the program, as Unix tools give them: one place for
// the command line, its output and the window's program.

namespace cli {

inline constexpr int kExitSuccess = 0;  ///< every FILE succeeded
inline constexpr int kExitFailure = 1;  ///< a FILE failed, or the output could not be written
inline constexpr int kExitUsage = 2;    ///< a usage error, which writes nothing

}  // namespace cli
