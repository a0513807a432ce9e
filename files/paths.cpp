// SPDX-License-Identifier: MIT
#include "files/paths.h"

namespace wav {

// Splits a path at its last '/' and joins two parts with one: "/x" splits into "" and "x" and
// joins back to "/x", while a bare "x" comes back as "./x".
PathParts SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path += directory;
  path += '/';
  path += name;
  return path;
}

std::string WithoutFinalSlashes(std::string_view folder) {
  const std::size_t last = folder.find_last_not_of('/');
  // Both "" and "///" have no other byte, so both give "".
  return last == std::string_view::npos ? "" : std::string(folder.substr(0, last + 1));
}

}  // namespace wav
