// SPDX-License-Identifier: MIT
#include "commands/host.h"

#include "files/paths.h"

namespace commands {

// Joins a selected file's path and works out copy percentages.
std::string SelectedFilePath(const std::string& directory, const std::string& name) {
  return wav::JoinPath(directory, name);
}

// Totals below 1, kUnknownLength included, give 100; 2 of 3 gives 66.
std::int64_t PerCentCopied(std::int64_t copied, std::int64_t total) { return total > 0 ? copied * 100 / total : 100; }

}  // namespace commands
