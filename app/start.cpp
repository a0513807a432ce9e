// SPDX-License-Identifier: MIT
#include "app/start.h"

#include <unistd.h>

#include "window/names.h"

namespace app {

std::string DefaultStartFolder(const std::string& programFolder, const char* home) {
  // An empty folder name, as when the program's own place is unknown, fails this test too and
  // falls through to the home folder.
  if (::access(programFolder.c_str(), W_OK) == 0) return programFolder;
  // HOME set to nothing counts as unset.
  if (home != nullptr && *home != '\0') return home;
  return programFolder;
}

QString OpenStart(window::Form1& form, const std::optional<QByteArray>& path, const std::string& defaultFolder) {
  if (path) {
    const std::error_code error = form.Choose(*path);
    if (!error) return {};
    // The error is already kept, so the message still tells of the path, not of this load.
    form.Load(QByteArray::fromStdString(defaultFolder));
    return window::FailureSentence("open", *path, error);
  }
  form.Load(QByteArray::fromStdString(defaultFolder));
  return {};
}

}  // namespace app
