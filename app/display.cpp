// SPDX-License-Identifier: MIT
#include "app/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "commands/message.h"
#include "files/paths.h"

namespace app {
namespace {

bool IsSet(const char* variable) { return variable != nullptr && *variable != '\0'; }

// Why X cannot be used, or nothing.
std::string XFailure(const char* x11) {
  if (!IsSet(x11)) return "DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(x11, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (reached) return {};
  return "cannot reach the X display " + commands::QuotedName(x11);
}

// The file of the toolkit's plugin for a Wayland platform: "wayland" is the
// generic one, "wayland-egl" and the like have files of their own names.
std::string WaylandPluginFile(std::string_view platform) {
  return platform == "wayland" ? "libqwayland-generic.so" : "libq" + std::string(platform) + ".so";
}

// Whether a compositor answers at the socket, as the Wayland client library
// finds it: WAYLAND_DISPLAY as a path, or as a name in XDG_RUNTIME_DIR,
// "wayland-0" when unset. Gives why not, or nothing.
std::string WaylandFailure(const DisplayEnvironment& environment, std::string_view platform) {
  bool installed = false;
  for (const std::string& folder : environment.pluginFolders) {
    installed = installed || ::access(wav::JoinPath(folder, WaylandPluginFile(platform)).c_str(), R_OK) == 0;
  }
  if (!installed) return "the toolkit's Wayland plugin is not installed (Debian's qt6-wayland)";
  if (IsSet(environment.waylandSocket)) return {};
  const std::string name = IsSet(environment.wayland) ? environment.wayland : "wayland-0";
  std::string path = name;
  if (!name.starts_with('/')) {
    if (!IsSet(environment.runtimeDir)) return "XDG_RUNTIME_DIR is not set, where the Wayland display's socket is";
    path = wav::JoinPath(environment.runtimeDir, name);
  }
  int error = ENAMETOOLONG;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() < sizeof address.sun_path) {
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    error = socket < 0 ? errno : 0;
    if (socket >= 0) {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API takes any address so
      if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) error = errno;
      ::close(socket);
    }
  }
  if (error == 0) return {};
  return "cannot reach the Wayland display " + commands::QuotedName(name) + ": " +
         std::generic_category().message(error);
}

}  // namespace

DisplayEnvironment CurrentDisplayEnvironment() {
  DisplayEnvironment environment{std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                 std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET"),
                                 std::getenv("XDG_RUNTIME_DIR"), {}};
  // Where the toolkit looks for its platform plugins: a folder named in the
  // environment first, then its own.
  if (const char* folder = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); IsSet(folder)) {
    environment.pluginFolders.emplace_back(folder);
  }
  environment.pluginFolders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
  return environment;
}

PlatformChoice ChoosePlatform(const DisplayEnvironment& environment) {
  std::vector<std::string> tried;
  if (IsSet(environment.platform)) {
    const std::string_view list = environment.platform;
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(';', start), list.size());
      if (end > start) tried.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  } else {
    if (IsSet(environment.wayland)) tried.emplace_back("wayland");
    tried.emplace_back("xcb");
  }
  PlatformChoice choice;
  for (const std::string& platform : tried) {
    // The platform's name, without its options ("xcb:option").
    const std::string_view name = std::string_view(platform).substr(0, platform.find(':'));
    std::string failure;
    if (name == "xcb") {
      failure = XFailure(environment.x11);
    } else if (name.starts_with("wayland")) {
      failure = WaylandFailure(environment, name);
    }
    if (failure.empty()) return {platform, {}};
    choice.failure += (choice.failure.empty() ? "" : "; ") + failure;
  }
  return choice;
}

}  // namespace app
