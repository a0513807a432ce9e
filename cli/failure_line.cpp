// SPDX-License-Identifier: MIT
#include "cli/failure_line.h"

#include "commands/message.h"
#include "text/escapes.h"

namespace cli {

// Only the file and the reason are escaped here; the program's name and the action go in as the
// caller wrote them.
std::string FailureLine(std::string_view program, std::string_view action, std::string_view file,
                        std::string_view why) {
  std::string line(program);
  line += ": ";
  line += commands::FailureText(action, wav::EscapedText(file), wav::EscapedText(why));
  return line;
}

}  // namespace cli
