// SPDX-License-Identifier: MIT
// Times the create command against a plain copy of the same file that, like
// create, ends with its data on the device (fdatasync), at several sizes; and
// measures the peak resident memory of a process that runs create on a small
// and on a large file.
//
//   create_bench [MiB...]    MiB of random input for each size; 1, 16 and 1024
//                            when none is given
//
// Each size is timed in alternating rounds after one warm-up: 51 rounds up to
// 16 MiB (a small copy is over in a millisecond, and a machine's noise is as
// large), 9 above. BENCH_ROUNDS sets one number of rounds for every size.
// Its files go in a private folder under $BENCH_DIR, by default /dev/shm where
// it exists (a disk's own noise hides the program's cost), else the system's
// temporary folder. Every file it makes is removed at the end, also after a
// failure or an interrupt. The last line it prints is "create/copy ratio: R"
// for the last size, the largest by default.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"
#include "commands/create_command.h"

namespace {

namespace fs = std::filesystem;
using bench::BaseFolder;
using bench::Fail;
using bench::FailErrno;
using bench::Figure;
using bench::MakeRandomFile;
using bench::MakeScratchFolder;
using bench::Median;
using bench::RoundsFromEnvironment;
using bench::Seconds;

constexpr int kLargeRounds = 9;
constexpr int kSmallRounds = 51;
constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kSmallMiB = 16;  // the largest size that takes kSmallRounds
constexpr std::int64_t kDefaultMiB[] = {1, 16, 1024};
constexpr std::int64_t kSmallRssMiB = 16;
constexpr std::int64_t kLargeRssMiB = 1024;
constexpr std::int64_t kRssToleranceKiB = 1024;
constexpr const char* kChildMode = "--rss-child";

// Records what the create command says. A run went well when it said the
// announcement and "done!", and nothing else.
class SilentHost final : public commands::Host {
 public:
  void ShowMessage(const commands::Message& message) override { messages_.push_back(message.text); }
  void Repaint() override {}

  bool WentWell(const std::string& name) const {
    return messages_ == std::vector<std::string>{"Will create header &  make a .WAV for " + name, "done!"};
  }
  std::string Said() const {
    std::string all;
    for (const std::string& message : messages_) all += (all.empty() ? "\"" : ", \"") + message + '"';
    return all.empty() ? "nothing" : all;
  }

 private:
  std::vector<std::string> messages_;
};

void RunCreate(const fs::path& directory, const std::string& name) {
  SilentHost host;
  static_cast<void>(commands::RunCreateCommand(directory.string(), name, host));
  if (!host.WentWell(name)) Fail("create on " + name + " said " + host.Said());
}

// The scratch folder and every path in it that this program may create. The
// list is complete before any signal handler is installed and never changes
// afterwards, so that a handler may walk it.
struct Scratch {
  std::string folder;
  std::vector<std::string> files;
};
Scratch g_scratch;
volatile pid_t g_child = 0;

void RemoveScratch() noexcept {
  for (const std::string& file : g_scratch.files) ::unlink(file.c_str());
  if (!g_scratch.folder.empty()) ::rmdir(g_scratch.folder.c_str());
}

extern "C" void OnSignal(int signal) {
  if (g_child > 0) ::kill(g_child, SIGKILL);
  RemoveScratch();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

struct ScratchGuard {
  ScratchGuard() = default;
  ScratchGuard(const ScratchGuard&) = delete;
  ScratchGuard& operator=(const ScratchGuard&) = delete;
  ~ScratchGuard() { RemoveScratch(); }
};

void ExpectSize(const fs::path& path, std::int64_t bytes) {
  const auto found = static_cast<std::int64_t>(fs::file_size(path));
  if (found != bytes) {
    Fail(path.string() + " has " + std::to_string(found) + " bytes, not " + std::to_string(bytes));
  }
}

std::string Rate(std::int64_t bytes, double seconds) {
  return Figure(seconds * 1e3, 3) + " ms, " + Figure(static_cast<double>(bytes) / seconds / 1e6, 1) + " MB/s";
}

// The peak resident set of this process so far, in KiB. VmHWM rather than the
// parent's ru_maxrss of the child: across exec the kernel carries the
// high-water mark of the image the child was forked from into ru_maxrss.
std::int64_t PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      std::int64_t kib = 0;
      if (status >> kib) return kib;
      break;
    }
    status.ignore(1 << 16, '\n');
  }
  Fail("no VmHWM in /proc/self/status");
}

// The child: runs create on folder/name and prints its own peak resident set.
int RunChild(const fs::path& folder, const std::string& name) {
  try {
    RunCreate(folder, name);
    std::printf("%lld\n", static_cast<long long>(PeakResidentKiB()));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "create_bench child: %s\n", error.what());
    return 1;
  }
}

// Runs create on folder/name in a fresh process of this program and returns
// that process's peak resident set in KiB.
std::int64_t PeakResidentOfCreate(const fs::path& folder, const std::string& name) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) FailErrno("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::string self = "create_bench", mode = kChildMode, where = folder.string(), file = name;
  char* argv[] = {self.data(), mode.data(), where.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    errno = spawned;
    FailErrno("cannot start a child");
  }
  g_child = pid;
  std::string answer;
  char chunk[256];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the child that ran create on " + name + " failed");
  std::int64_t kib = 0;
  const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), kib);
  if (error != std::errc() || kib <= 0) Fail("the child that ran create on " + name + " said \"" + answer + '"');
  return kib;
}

// The rounds for an input of `mib`: BENCH_ROUNDS when it is set.
int Rounds(std::int64_t mib) { return RoundsFromEnvironment(mib <= kSmallMiB ? kSmallRounds : kLargeRounds); }

// Copies `from` to a new `to` as a plain program would, and waits until the
// copy's data is on the device, as create does before it says "done!".
void CopyAndFlush(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to);
  const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) FailErrno("cannot open " + to.string());
  if (::fdatasync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    FailErrno("cannot flush " + to.string());
  }
  if (::close(fd) != 0) FailErrno("cannot close " + to.string());
}

std::int64_t ParseMiB(const char* text) {
  const std::string_view view(text);
  std::int64_t mib = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), mib);
  if (error != std::errc() || end != view.data() + view.size() || mib < 1 || mib > commands::kMaxInputLength / kMiB) {
    Fail("the size must be a whole number of MiB from 1 to " + std::to_string(commands::kMaxInputLength / kMiB) +
         ", not \"" + std::string(view) + '"');
  }
  return mib;
}

struct Medians {
  double create = 0;
  double copy = 0;
};

// Times create and the plain copy on `mib` MiB of random input in `folder`.
Medians TimeSize(const fs::path& folder, std::int64_t mib) {
  const int rounds = Rounds(mib);
  const std::string input = "input.bin";
  const fs::path created = folder / commands::OutputFileName(input);
  const fs::path copied = folder / "copy.bin";
  const std::int64_t bytes = mib * kMiB;
  std::printf("%lld MiB of random bytes, %d rounds after one warm-up\n", static_cast<long long>(mib), rounds);
  std::fflush(stdout);
  MakeRandomFile(folder / input, bytes);

  const auto timeCreate = [&] {
    const double seconds = Seconds([&] { RunCreate(folder, input); });
    ExpectSize(created, bytes + 44);
    fs::remove(created);
    return seconds;
  };
  const auto timeCopy = [&] {
    const double seconds = Seconds([&] { CopyAndFlush(folder / input, copied); });
    ExpectSize(copied, bytes);
    fs::remove(copied);
    return seconds;
  };
  const bench::RoundTimes times =
      bench::AlternateRounds(rounds, timeCreate, timeCopy, [&](int round, double create, double copy) {
        if (rounds > kLargeRounds) return;
        std::printf("  round %d: create %s s, copy %s s\n", round + 1, Figure(create, 4).c_str(),
                    Figure(copy, 4).c_str());
        std::fflush(stdout);
      });
  fs::remove(folder / input);
  const Medians medians{Median(times.first), Median(times.second)};
  std::printf("  create (median): %s\n", Rate(bytes, medians.create).c_str());
  std::printf("  copy   (median): %s\n", Rate(bytes, medians.copy).c_str());
  std::printf("  create/copy ratio at %lld MiB: %s\n", static_cast<long long>(mib),
              Figure(medians.create / medians.copy, 3).c_str());
  std::fflush(stdout);
  return medians;
}

int RunBenchmark(const std::vector<std::int64_t>& sizes) {
  const fs::path folder = MakeScratchFolder(BaseFolder());
  const std::string input = "input.bin";
  const std::string smallInput = "rss-" + std::to_string(kSmallRssMiB) + ".bin";
  const std::string largeInput = "rss-" + std::to_string(kLargeRssMiB) + ".bin";
  g_scratch.folder = folder.string();
  g_scratch.files = {(folder / input).string(),
                     (folder / commands::OutputFileName(input)).string(),
                     (folder / "copy.bin").string(),
                     (folder / smallInput).string(),
                     (folder / commands::OutputFileName(smallInput)).string(),
                     (folder / largeInput).string(),
                     (folder / commands::OutputFileName(largeInput)).string()};
  ScratchGuard guard;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, OnSignal);
  // Under a file size limit a write must fail, and so end in the clean-up,
  // rather than kill this program.
  std::signal(SIGXFSZ, SIG_IGN);

  std::printf("create benchmark in %s; both jobs end with their data on the device\n", folder.c_str());
  std::fflush(stdout);
  Medians last;
  for (const std::int64_t mib : sizes) last = TimeSize(folder, mib);

  MakeRandomFile(folder / smallInput, kSmallRssMiB * kMiB);
  const std::int64_t smallKiB = PeakResidentOfCreate(folder, smallInput);
  fs::remove(folder / smallInput);
  fs::remove(folder / commands::OutputFileName(smallInput));
  MakeRandomFile(folder / largeInput, kLargeRssMiB * kMiB);
  const std::int64_t largeKiB = PeakResidentOfCreate(folder, largeInput);
  fs::remove(folder / largeInput);
  fs::remove(folder / commands::OutputFileName(largeInput));
  const std::int64_t differenceKiB = largeKiB > smallKiB ? largeKiB - smallKiB : smallKiB - largeKiB;
  std::printf("peak resident memory of create on %lld MiB: %lld KiB\n", static_cast<long long>(kSmallRssMiB),
              static_cast<long long>(smallKiB));
  std::printf("peak resident memory of create on %lld MiB: %lld KiB\n", static_cast<long long>(kLargeRssMiB),
              static_cast<long long>(largeKiB));
  std::printf("they differ by %lld KiB: %s\n", static_cast<long long>(differenceKiB),
              differenceKiB > kRssToleranceKiB ? "MORE than 1 MiB" : "within 1 MiB");

  std::printf("create/copy ratio: %s\n", Figure(last.create / last.copy, 2).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == kChildMode) return RunChild(argv[2], argv[3]);
  try {
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(ParseMiB(argv[i]));
    if (sizes.empty()) sizes.assign(std::begin(kDefaultMiB), std::end(kDefaultMiB));
    return RunBenchmark(sizes);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "create_bench: %s\n", error.what());
    return 1;
  }
}
