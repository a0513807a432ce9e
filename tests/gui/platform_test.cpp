// SPDX-License-Identifier: MIT
// The platform that the window opens on, chosen before the toolkit starts:
// Wayland when a compositor answers and the toolkit's plugin is there, else
// X, and one line that says why when neither can be used.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/display.h"

namespace {

// Binds a Unix socket at the path; it listens when `listening`, else it is
// closed again and leaves its file behind, as a compositor that died does.
int BindSocket(const std::string& path, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API takes any address so
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(fd, 4) != 0)) {
    ADD_FAILURE() << "cannot make the socket " << path;
  }
  if (!listening) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A runtime folder with a compositor's socket that answers and one whose
// compositor has gone, and two plugin folders: one with the toolkit's
// Wayland plugin, one without.
class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() {
    char pattern[] = "/tmp/wavheader-platform-XXXXXX";
    root_ = ::mkdtemp(pattern);
    runtime = root_ + "/runtime";
    withPlugin = root_ + "/plugins";
    withoutPlugin = root_ + "/none";
    for (const std::string& folder : {runtime, withPlugin, withoutPlugin}) std::filesystem::create_directory(folder);
    std::ofstream(withPlugin + "/libqwayland-generic.so").put('\0');
    listening_ = BindSocket(runtime + "/wayland-answers", true);
    BindSocket(runtime + "/wayland-gone", false);
  }
  ~PlatformTest() override {
    if (listening_ >= 0) ::close(listening_);
    std::filesystem::remove_all(root_);
  }

  std::string runtime;
  std::string withPlugin;
  std::string withoutPlugin;

 private:
  std::string root_;
  int listening_ = -1;
};

// An X display that no server can be reached at, whatever runs on this
// machine: a socket path that does not exist.
constexpr const char* kNoX = "/nonexistent/wavheader-test:0";
constexpr const char* kNoXReason = "cannot reach the X display '/nonexistent/wavheader-test:0'";
constexpr const char* kNoPlugin = "the toolkit's Wayland plugin is not installed (Debian's qt6-wayland)";

TEST_F(PlatformTest, ChoosesAsTheToolkitWouldOrSaysWhyNot) {
  const std::string socketPath = runtime + "/wayland-answers";
  struct Case {
    const char* what;
    const char* platform;
    const char* x11;
    const char* wayland;
    const char* waylandSocket;
    bool runtimeSet;
    bool plugin;
    std::string chosen;
    std::string failure;
  };
  const Case cases[] = {
      {"a compositor that answers", nullptr, nullptr, "wayland-answers", nullptr, true, true, "wayland", ""},
      {"its socket by path", nullptr, nullptr, socketPath.c_str(), nullptr, false, true, "wayland", ""},
      {"a connection handed down", nullptr, nullptr, "wayland-gone", "3", true, true, "wayland", ""},
      {"no compositor at the socket", nullptr, nullptr, "wayland-missing", nullptr, true, true, "",
       "cannot reach the Wayland display 'wayland-missing': No such file or directory; DISPLAY is not set"},
      {"a compositor that has gone", nullptr, kNoX, "wayland-gone", nullptr, true, true, "",
       "cannot reach the Wayland display 'wayland-gone': Connection refused; " + std::string(kNoXReason)},
      {"no plugin", nullptr, kNoX, "wayland-answers", nullptr, true, false, "",
       kNoPlugin + std::string("; ") + kNoXReason},
      {"no Wayland display: X alone", nullptr, nullptr, nullptr, nullptr, true, true, "", "DISPLAY is not set"},
      {"an empty Wayland display", nullptr, "", "", nullptr, true, true, "", "DISPLAY is not set"},
      {"the user's order", "xcb;wayland", nullptr, "wayland-answers", nullptr, true, true, "wayland", ""},
      {"the user's options kept", "wayland:option=1", nullptr, "wayland-answers", nullptr, true, true,
       "wayland:option=1", ""},
      {"no runtime folder", "wayland", nullptr, "wayland-answers", nullptr, false, true, "",
       "XDG_RUNTIME_DIR is not set, where the Wayland display's socket is"},
      {"the user's X alone", "xcb", nullptr, "wayland-answers", nullptr, true, true, "", "DISPLAY is not set"},
      {"a platform left to the toolkit", "offscreen", nullptr, nullptr, nullptr, false, false, "offscreen", ""},
  };
  for (const Case& c : cases) {
    app::DisplayEnvironment environment;
    environment.platform = c.platform;
    environment.x11 = c.x11;
    environment.wayland = c.wayland;
    environment.waylandSocket = c.waylandSocket;
    environment.runtimeDir = c.runtimeSet ? runtime.c_str() : nullptr;
    environment.pluginFolders = {withoutPlugin, c.plugin ? withPlugin : withoutPlugin};
    const app::PlatformChoice choice = app::ChoosePlatform(environment);
    EXPECT_EQ(choice.platform, c.chosen) << c.what;
    EXPECT_EQ(choice.failure, c.failure) << c.what;
  }
}

TEST_F(PlatformTest, TheEnvironmentIsReadAsItStands) {
  ::setenv("WAYLAND_DISPLAY", "wayland-answers", 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", withPlugin.c_str(), 1);
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("WAYLAND_SOCKET");
  const app::DisplayEnvironment environment = app::CurrentDisplayEnvironment();
  EXPECT_EQ(app::ChoosePlatform(environment).platform, "wayland");
  ASSERT_EQ(environment.pluginFolders.size(), 2U);
  EXPECT_EQ(environment.pluginFolders.front(), withPlugin);
}

}  // namespace
