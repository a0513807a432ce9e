// SPDX-License-Identifier: MIT
#pragma once

// Paths as strings of bytes, split and joined at '/' in the one way that
// the commands open them, with no look at the file system.

#include <string>
#include <string_view>

namespace wav {

/// A path's folder part and the name after its last '/'.
struct PathParts {
  std::string directory;  ///< what precedes the last '/': "" for the root, "." where there is no '/'
  std::string name;       ///< what follows it, which may be empty
};
PathParts SplitPath(std::string_view path);

/// The folder, one '/' and the name, with no check of either: "" and "x"
/// make "/x", the root's "x".
std::string JoinPath(std::string_view directory, std::string_view name);

/// The folder without the '/'s at its end, so that "" is the root, as
/// SplitPath gives it.
std::string WithoutFinalSlashes(std::string_view folder);

}  // namespace wav
