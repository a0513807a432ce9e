// SPDX-License-Identifier: MIT
#include "commands/host.h"

namespace commands {

std::string SelectedFilePath(const std::string& directory, const std::string& name) { return directory + '/' + name; }

}  // namespace commands
