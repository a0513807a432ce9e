// SPDX-License-Identifier: MIT
#pragma once

// Which platform the window opens on, chosen before the toolkit starts, which
// would abort the program when its platform cannot connect.

#include <string>
#include <vector>

namespace app {

/// What the choice of a platform reads, each variable null when unset.
struct DisplayEnvironment {
  const char* platform = nullptr;       ///< QT_QPA_PLATFORM: the platforms to try, in order ("wayland;xcb")
  const char* x11 = nullptr;            ///< DISPLAY
  const char* wayland = nullptr;        ///< WAYLAND_DISPLAY: a socket's name in XDG_RUNTIME_DIR, or its path
  const char* waylandSocket = nullptr;  ///< WAYLAND_SOCKET: a connection handed down by the compositor
  const char* runtimeDir = nullptr;     ///< XDG_RUNTIME_DIR
  /// The folders that may hold the toolkit's platform plugins.
  std::vector<std::string> pluginFolders;
};

/// The environment of this process, with the toolkit's plugin folders.
DisplayEnvironment CurrentDisplayEnvironment();

/// The platform to hand to the toolkit ("xcb", "wayland", or an entry of
/// QT_QPA_PLATFORM as it stands there), or, when none can connect, why not.
struct PlatformChoice {
  std::string platform;
  std::string failure;  ///< words for the user, every tried platform's reason; empty when one was chosen
};

/// Chooses as the toolkit would: the entries of QT_QPA_PLATFORM in their
/// order, or, with none set, Wayland when WAYLAND_DISPLAY is set, then X.
/// Wayland needs the toolkit's plugin and a compositor that answers at its
/// socket, X a server that DISPLAY reaches; a platform of another kind
/// (offscreen, vnc) is left to the toolkit.
PlatformChoice ChoosePlatform(const DisplayEnvironment& environment);

}  // namespace app
