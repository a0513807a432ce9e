// SPDX-License-Identifier: MIT
// Times the window's start as a user meets it, a whole process each time:
// from the exec of the built wavheader, which becomes the window's program
// and loads the toolkit, to its first window mapped in a private X server,
// against a bare Qt window (one plain QWidget) built beside it, and against
// one that measures a text in its font before it is shown, as any window
// sized by its font does. The three take turns for several rounds; the
// medians are printed, "window start ratio vs a bare Qt window: R" and
// "window start ratio vs a bare Qt window that measures its font: R". Then, where the benchmark may
// make mount namespaces of its own (as root), the window's start in one
// that holds 330 mounts against one that holds 30, the others being memory
// file systems mounted for the purpose: "window start ratio, 330 mounts vs
// 30: R".
//
//   window_start_bench [ROUNDS]    (30 by default; BENCH_ROUNDS sets it too)
//
// The window opens on an empty folder in a private folder under $BENCH_DIR,
// by default /dev/shm where it exists, else the temporary folder; it is
// removed at the end. The server is Xvfb, which the benchmark starts and
// ends.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRounds = 30;
constexpr int kWaitMilliseconds = 20'000;

using bench::Fail;
using bench::FailErrno;

// A private X server on a display that it picks itself, ended with it.
class PrivateServer {
 public:
  PrivateServer() {
    int pipe[2];
    if (::pipe(pipe) != 0) FailErrno("pipe");
    const std::string fd = std::to_string(pipe[1]);
    pid_ = bench::StartQuietly(
        {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, environ);
    ::close(pipe[1]);
    // The server writes its display's number once it takes clients.
    std::string number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (number.empty()) Fail("Xvfb did not start");
    display_ = ":" + number;
  }
  ~PrivateServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// A connection that hears of every window mapped on the root, as a window
// manager does.
class MapWatch {
 public:
  explicit MapWatch(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) Fail("cannot reach the X server " + display);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, screen->root, XCB_CW_EVENT_MASK, &events));
    if (error != nullptr) Fail("cannot watch the root window");
  }
  ~MapWatch() { xcb_disconnect(connection_); }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // Drops what has come so far.
  void Drain() {
    while (auto* event = xcb_poll_for_event(connection_)) std::free(event);
  }
  // Waits for the next window mapped on the root; false after the time.
  bool WaitForMap(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
      while (auto* event = xcb_poll_for_event(connection_)) {
        const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) return true;
      }
      if (xcb_connection_has_error(connection_) != 0) Fail("the X server went away");
      pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&ready, 1, 100);
    }
    return false;
  }

 private:
  xcb_connection_t* connection_;
};

// From the exec of the program to its first window mapped, in milliseconds;
// the program is then ended.
double TimeToMap(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                 MapWatch& watch) {
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  watch.Drain();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = bench::StartQuietly(command, envp.data());
  const bool mapped = watch.WaitForMap(kWaitMilliseconds);
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  if (!mapped) Fail(command.front() + " mapped no window");
  return elapsed;
}

// The number of mounts in this process's mount namespace.
int MountCount() {
  std::ifstream table("/proc/self/mountinfo");
  int lines = 0;
  for (std::string line; std::getline(table, line);) ++lines;
  return lines;
}

// Mount namespaces made for the benchmark, each with at least a given
// number of mounts, memory file systems in folders under `base` added to
// those of the namespace it started in. The process enters one with
// Enter(), and its children start in it; it is back in the one it started
// in when this is dropped, and the namespaces go with their descriptors.
class MountNamespaces {
 public:
  MountNamespaces(fs::path base, const std::vector<int>& counts) : base_(std::move(base)) {
    original_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) return;
    int made = 0;
    for (const int count : counts) {
      if (::unshare(CLONE_NEWNS) != 0) {
        error_ = std::strerror(errno);
        return;
      }
      if (made == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) FailErrno("mount");
      for (int have = MountCount(); have < count; ++have, ++made) {
        const fs::path folder = base_ / std::to_string(made);
        fs::create_directory(folder);
        if (::mount("bench", folder.c_str(), "tmpfs", 0, "size=64k") != 0) FailErrno("mount " + folder.string());
      }
      counts_.push_back(MountCount());
      spaces_.push_back(::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC));
    }
  }
  ~MountNamespaces() {
    // The folders are empty in the namespace that the process started in.
    if (!spaces_.empty() && ::setns(original_, CLONE_NEWNS) != 0) return;
    std::error_code ignored;
    fs::remove_all(base_, ignored);
    for (const int space : spaces_) ::close(space);
    if (original_ >= 0) ::close(original_);
  }
  MountNamespaces(const MountNamespaces&) = delete;
  MountNamespaces& operator=(const MountNamespaces&) = delete;

  /// Empty when every namespace was made, else why not.
  const std::string& Error() const { return error_; }
  int Count(std::size_t index) const { return counts_.at(index); }
  void Enter(std::size_t index) const {
    if (::setns(spaces_.at(index), CLONE_NEWNS) != 0) FailErrno("setns");
  }

 private:
  fs::path base_;
  int original_ = -1;
  std::vector<int> spaces_;
  std::vector<int> counts_;
  std::string error_;
};

// The window's start in a namespace of 330 mounts against one of 30.
void ManyMounts(int rounds, const std::vector<std::string>& program, const std::vector<std::string>& environment,
                MapWatch& watch) {
  const fs::path base = bench::MakeScratchFolder(fs::temp_directory_path());
  const MountNamespaces spaces(base, {30, 330});
  if (!spaces.Error().empty()) {
    std::printf("window start at 330 mounts vs 30: not measured, no mount namespace of its own (%s)\n",
                spaces.Error().c_str());
    return;
  }
  const bench::RoundTimes times = bench::AlternateRounds(
      rounds,
      [&] {
        spaces.Enter(1);
        return TimeToMap(program, environment, watch);
      },
      [&] {
        spaces.Enter(0);
        return TimeToMap(program, environment, watch);
      });
  const double many = bench::Median(times.first);
  const double few = bench::Median(times.second);
  std::printf("window start, %d mounts: median %s ms over %d rounds\n", spaces.Count(1), bench::Figure(many, 1).c_str(),
              rounds);
  std::printf("window start, %d mounts: median %s ms\n", spaces.Count(0), bench::Figure(few, 1).c_str());
  std::printf("window start ratio, %d mounts vs %d: %s\n", spaces.Count(1), spaces.Count(0),
              bench::Figure(many / few, 2).c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::RoundsFromEnvironment(kDefaultRounds);
  const fs::path scratch = bench::MakeScratchFolder(bench::BaseFolder());
  const fs::path folder = scratch / "empty";
  const fs::path runtime = scratch / "runtime";
  fs::create_directory(folder);
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  {
    const PrivateServer server;
    MapWatch watch(server.Display());
    // The session as a desktop gives it: this display, no other platform.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=") ||
          variable.starts_with("QT_QPA_PLATFORM=") || variable.starts_with("XDG_RUNTIME_DIR=")) {
        continue;
      }
      environment.emplace_back(variable);
    }
    environment.push_back("DISPLAY=" + server.Display());
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    const std::vector<std::string> program = {WAVHEADER_PROGRAM, folder.string()};
    const std::vector<std::vector<std::string>> commands = {program, {BARE_WINDOW}, {FONT_WINDOW}};

    // Each once untimed, then in turn, each round starting with the next.
    std::vector<std::vector<double>> times(commands.size());
    for (const auto& command : commands) TimeToMap(command, environment, watch);
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::size_t which = (static_cast<std::size_t>(round) + i) % commands.size();
        times[which].push_back(TimeToMap(commands[which], environment, watch));
      }
    }
    const double window = bench::Median(times[0]);
    const double plain = bench::Median(times[1]);
    const double measured = bench::Median(times[2]);
    std::printf("window start, exec to mapped: median %s ms over %d rounds\n", bench::Figure(window, 1).c_str(),
                rounds);
    std::printf("bare Qt window, exec to mapped: median %s ms\n", bench::Figure(plain, 1).c_str());
    std::printf("bare Qt window that measures its font first: median %s ms\n", bench::Figure(measured, 1).c_str());
    std::printf("window start ratio vs a bare Qt window: %s\n", bench::Figure(window / plain, 2).c_str());
    std::printf("window start ratio vs a bare Qt window that measures its font: %s\n",
                bench::Figure(window / measured, 2).c_str());
    ManyMounts(rounds, program, environment, watch);
  }
  fs::remove_all(scratch);
  return 0;
}
