// SPDX-License-Identifier: MIT
// Times the built wavheader as scripts run it, a whole process each time,
// beside the tools around it: `true`, soxi (Debian's sox) on the same file,
// and, for a create of 1 MiB and one of 1 KiB, a copy that copy_file_range
// makes and that ends with fdatasync of the file and fsync of its folder. Prints the median of each over alternating
// rounds, the peak resident memory of a one-file --display and of soxi, the
// create/copy ratio at each size, the --guess of a raw sound of 1 MiB over
// `file` (libmagic, what a user runs to tell what a file is) on the same
// file, the files a second that one --display of 10,000 files reads, beside
// soxi on the same files, and, last, "cli start ratio vs soxi: R", the
// one-file --display over soxi, and "cli start ratio vs true: R".
//
//   cli_bench [ROUNDS]    (101 by default; BENCH_ROUNDS sets it too)
//
// Its files go in a private folder under $BENCH_DIR, by default /dev/shm
// where it exists, else the temporary folder; set BENCH_DIR to a folder on a
// disk to measure the disk's file system. Everything is removed at the end.

#include <fcntl.h>
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCopyMode = "--copy";
constexpr int kDefaultRounds = 101;
// The two sizes of create timed against the copy: 1 MiB, and 1 KiB, where
// nearly all of the time is the program's own fixed cost.
constexpr std::size_t kCreateBytes = std::size_t{1} << 20;
constexpr std::size_t kSmallCreateBytes = std::size_t{1} << 10;

using bench::Fail;
using bench::Median;

// A whole process: how long from its start to its end.
double Spawn(const std::vector<std::string>& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = bench::StartQuietly(command, environ);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("cannot wait for " + command[0]);
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(command[0] + " " + command.back() + " failed");
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The peak resident memory of the program itself, in KiB, or -1 when it
// cannot be read here. A child's own count (wait4) starts from what its
// parent held when it was made, so the program's high-water mark is read
// from /proc while it stops on its way out, traced; never in a timed run.
long PeakKiB(const std::vector<std::string>& command, const fs::path& folder = {}) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  long peak = -1;
  int status = 0;
  // Stopped at the exec, then at the exit.
  if (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) &&
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT) == 0 &&
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr) == 0 && ::waitpid(pid, &status, 0) == pid &&
      status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
    std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(proc, line)) {
      if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    }
  }
  ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  ::kill(pid, SIGCONT);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return peak;
}

// The copy that the create is held against, as a process of its own.
int Copy(const char* from, const char* to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) return 1;
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied < 0) return 1;
    if (copied == 0) break;
  }
  const bool synced = ::fdatasync(out) == 0;
  if (::close(out) != 0 || !synced || ::close(in) != 0) return 1;
  // And the new name made durable, as a create's "done!" promises.
  const fs::path parent = fs::path(to).parent_path();
  const int folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  const bool named = ::fsync(folder) == 0;
  return ::close(folder) == 0 && named ? 0 : 1;
}

// A private folder, removed with everything in it.
class Scratch {
 public:
  Scratch() : path_(bench::MakeScratchFolder(bench::BaseFolder())) {}
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

// Raw sound of `bytes` bytes, 2 channels of 16 bits: two notes whose
// loudness swells, a softer one in the second channel, and a little noise.
std::vector<char> RawSound(std::size_t bytes) {
  std::vector<char> sound(bytes);
  std::uint32_t seed = 1;
  constexpr double kTwoPi = 6.283185307179586;
  for (std::size_t frame = 0; frame + 4 <= bytes; frame += 4) {
    const double t = static_cast<double>(frame) / 4 / 44'100;
    seed = seed * 1'664'525U + 1'013'904'223U;
    const double noise = static_cast<double>(seed >> 20U) / 4096 - 0.5;
    const double swell = 0.5 + 0.4 * std::sin(kTwoPi * 0.7 * t);
    const double left = swell * (0.5 * std::sin(kTwoPi * 220 * t) + 0.3 * std::sin(kTwoPi * 331 * t));
    const double right = 0.6 * left + 0.2 * std::sin(kTwoPi * 587 * t);
    for (const auto& [at, value] : {std::pair{frame, left}, std::pair{frame + 2, right}}) {
      const auto sample = static_cast<std::int16_t>(std::lround((value + 0.01 * noise) * 32'000));
      sound[at] = static_cast<char>(sample & 0xFF);
      sound[at + 1] = static_cast<char>((sample >> 8) & 0xFF);
    }
  }
  return sound;
}

// A canonical PCM file: 2 channels, 44,100 Hz, 16 bits, and `data` bytes.
std::vector<char> WavFile(std::uint32_t data) {
  std::vector<char> bytes(44 + data, 0x11);
  auto put = [&](std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  std::memcpy(bytes.data(), "RIFF", 4);
  put(4, 36 + data, 4);
  std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, 44100, 4);
  put(28, 176400, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  std::memcpy(bytes.data() + 36, "data", 4);
  put(40, data, 4);
  return bytes;
}

struct Measured {
  std::string name;
  std::vector<std::string> command;
  std::vector<double> times;
  long peakKiB = -1;
  fs::path removeAfter;
};

void Print(const Measured& m) {
  std::printf("%-36s median %7.3f ms", m.name.c_str(), Median(m.times));
  if (m.peakKiB >= 0) std::printf(", peak memory %.2f MB", static_cast<double>(m.peakKiB) / 1024);
  std::printf("\n");
}

// A display of `count` small WAV files in one call beside soxi on the same
// files, in a new folder: the commands, which name the files by
// `prefix`/NAME.
struct ManyCommands {
  std::vector<std::string> display = {WAVHEADER_PROGRAM, "--display"};
  std::vector<std::string> soxi = {"/usr/bin/soxi"};
};
ManyCommands MakeManyFiles(const fs::path& folder, int count, const std::string& prefix) {
  fs::create_directory(folder);
  const std::vector<char> small = WavFile(4000);
  ManyCommands commands;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::to_string(i) + ".wav";
    WriteFile(folder / name, small);
    commands.display.push_back(prefix + name);
    commands.soxi.push_back(prefix + name);
  }
  return commands;
}

// A display of many files in one call, as `wavheader --display *.wav` runs
// it, beside soxi on the same files: how many files a second each reads.
void ManyFiles(const Scratch& scratch) {
  constexpr int kFiles = 10000;
  constexpr int kRounds = 7;
  const fs::path folder = scratch / "many";
  const ManyCommands commands = MakeManyFiles(folder, kFiles, folder.string() + "/");
  const std::vector<std::string>& display = commands.display;
  const std::vector<std::string>& soxi = commands.soxi;
  std::vector<double> ours;
  std::vector<double> theirs;
  Spawn(display);
  Spawn(soxi);
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) ours.push_back(Spawn(display));
    theirs.push_back(Spawn(soxi));
    if (round % 2 != 0) ours.push_back(Spawn(display));
  }
  const double oursPerSecond = kFiles / (Median(ours) / 1e3);
  const double theirsPerSecond = kFiles / (Median(theirs) / 1e3);
  std::printf("%d files in one call, medians of %d rounds:\n", kFiles, kRounds);
  std::printf("  wavheader --display: %.0f files/s\n", oursPerSecond);
  std::printf("  soxi:                %.0f files/s\n", theirsPerSecond);
  std::printf("display files/s vs soxi: %.2f\n", oursPerSecond / theirsPerSecond);
  fs::remove_all(folder);
}

// A whole process started in `folder` on the processors `cpus` (all of the
// benchmark's when empty): how long from its start to its end.
double SpawnIn(const std::vector<std::string>& command, const fs::path& folder, const std::vector<int>& cpus) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) Fail("cannot start " + command[0]);
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0 ||
        ::chdir(folder.c_str()) != 0 || (!cpus.empty() && ::sched_setaffinity(0, sizeof set, &set) != 0)) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("cannot wait for " + command[0]);
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(command[0] + " failed in " + folder.string());
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// `count` busy processes until it is dropped: a machine that others load.
class Load {
 public:
  explicit Load(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid < 0) Fail("cannot start a busy process");
      if (pid == 0) {
        // Busy until killed.
        std::uint64_t spin = 0;
        for (;;) asm volatile("" : "+r"(spin));
      }
      busy_.push_back(pid);
    }
  }
  ~Load() {
    for (const pid_t pid : busy_) ::kill(pid, SIGKILL);
    for (const pid_t pid : busy_) ::waitpid(pid, nullptr, 0);
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::vector<pid_t> busy_;
};

// A display of 100,000 files in one call, named from the folder they are
// in as a glob there names them, beside soxi on the same files: the files a
// second on all the processors and on two, the peak memory of each, and the
// slowest of 15 displays in a row on a machine that busy processes load,
// against the median of the quiet ones.
void HundredThousandFiles(const Scratch& scratch) {
  constexpr int kFiles = 100'000;
  constexpr int kRounds = 5;
  constexpr int kLoadedRuns = 15;
  // Room for the arguments: the kernel takes a quarter of the stack's limit.
  rlimit stack{};
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur < (rlim_t{64} << 20)) {
    stack.rlim_cur = std::min<rlim_t>(rlim_t{64} << 20, stack.rlim_max);
    ::setrlimit(RLIMIT_STACK, &stack);
  }
  const fs::path folder = scratch / "hundred-thousand";
  const ManyCommands commands = MakeManyFiles(folder, kFiles, "");
  const std::vector<std::string>& display = commands.display;
  const std::vector<std::string>& soxi = commands.soxi;
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> two;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE && two.size() < 2; ++cpu) {
      if (CPU_ISSET(cpu, &set)) two.push_back(cpu);
    }
  }
  auto perSecond = [&](const std::vector<int>& cpus) {
    std::vector<double> ours;
    std::vector<double> theirs;
    SpawnIn(display, folder, cpus);
    SpawnIn(soxi, folder, cpus);
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) ours.push_back(SpawnIn(display, folder, cpus));
      theirs.push_back(SpawnIn(soxi, folder, cpus));
      if (round % 2 != 0) ours.push_back(SpawnIn(display, folder, cpus));
    }
    return std::pair{Median(ours), kFiles / (Median(ours) / 1e3) / (kFiles / (Median(theirs) / 1e3))};
  };
  const auto [quiet, all] = perSecond({});
  std::printf("%d files in one call, medians of %d rounds:\n", kFiles, kRounds);
  std::printf("  wavheader --display: %.0f ms\n", quiet);
  std::printf("display files/s vs soxi, 100,000 files: %.2f\n", all);
  if (two.size() == 2) {
    std::printf("display files/s vs soxi, 100,000 files on processors %d and %d: %.2f\n", two[0], two[1],
                perSecond(two).second);
  }
  const long ourPeak = PeakKiB(display, folder);
  const long theirPeak = PeakKiB(soxi, folder);
  std::printf("peak memory, 100,000 files: wavheader %.2f MB, soxi %.2f MB\n", static_cast<double>(ourPeak) / 1024,
              static_cast<double>(theirPeak) / 1024);
  std::printf("display/soxi peak memory, 100,000 files: %.2f\n",
              static_cast<double>(ourPeak) / static_cast<double>(theirPeak));
  // As loaded as these shared machines are while others build and test:
  // a busy process for every other processor.
  const int processors = CPU_COUNT(&set);
  const int busy = std::max(processors / 2, 1);
  std::vector<double> loaded;
  {
    const Load load(busy);
    for (int run = 0; run < kLoadedRuns; ++run) loaded.push_back(SpawnIn(display, folder, {}));
  }
  const double slowest = *std::max_element(loaded.begin(), loaded.end());
  std::printf(
      "under load (%d busy processes on %d processors), %d displays in a row: median %.0f ms, slowest %.0f ms\n", busy,
      processors, kLoadedRuns, Median(loaded), slowest);
  std::printf("display under load, slowest vs the quiet median: %.2f\n", slowest / quiet);
  fs::remove_all(folder);
}

int Bench(const std::string& self, int rounds) {
  const Scratch scratch;
  const fs::path song = scratch / "song.wav";
  WriteFile(song, WavFile(965312));
  const fs::path raw = scratch / "one-mib.raw";
  std::vector<char> random(kCreateBytes);
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761U) >> 13);
  WriteFile(raw, random);
  const fs::path small = scratch / "one-kib.raw";
  WriteFile(small, std::vector<char>(random.begin(), random.begin() + kSmallCreateBytes));
  const fs::path sound = scratch / "one-mib-sound.raw";
  WriteFile(sound, RawSound(kCreateBytes));

  auto measured = [](std::string name, std::vector<std::string> command, fs::path removeAfter = {}) {
    return Measured{std::move(name), std::move(command), {}, -1, std::move(removeAfter)};
  };
  std::vector<Measured> side = {
      measured("true", {"/usr/bin/true"}),
      measured("soxi, one file", {"/usr/bin/soxi", song.string()}),
      measured("wavheader --display, one file", {WAVHEADER_PROGRAM, "--display", song.string()}),
      measured("wavheader --create, 1 MiB", {WAVHEADER_PROGRAM, "--create", raw.string()},
               scratch / "WAV-HEADER-PLUS-one-mib.raw.WAV"),
      measured("copy + fdatasync + folder fsync, 1 MiB",
               {self, kCopyMode, raw.string(), (scratch / "copy.raw").string()}, scratch / "copy.raw"),
      measured("wavheader --create, 1 KiB", {WAVHEADER_PROGRAM, "--create", small.string()},
               scratch / "WAV-HEADER-PLUS-one-kib.raw.WAV"),
      measured("copy + fdatasync + folder fsync, 1 KiB",
               {self, kCopyMode, small.string(), (scratch / "copy-kib.raw").string()}, scratch / "copy-kib.raw"),
      measured("wavheader --guess, 1 MiB", {WAVHEADER_PROGRAM, "--guess", sound.string()}),
      measured("file, 1 MiB", {"/usr/bin/file", sound.string()}),
  };
  // One warm-up of each, which also reads its peak memory, then rounds in
  // turn, each round in the other order.
  for (Measured& m : side) {
    m.peakKiB = PeakKiB(m.command);
    if (!m.removeAfter.empty()) fs::remove(m.removeAfter);
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < side.size(); ++i) {
      Measured& m = side[round % 2 == 0 ? i : side.size() - 1 - i];
      m.times.push_back(Spawn(m.command));
      if (!m.removeAfter.empty()) fs::remove(m.removeAfter);
    }
  }
  std::printf("whole processes in %s, medians of %d rounds\n", bench::BaseFolder().c_str(), rounds);
  for (const Measured& m : side) Print(m);
  const double display = Median(side[2].times);
  const double soxi = Median(side[1].times);
  std::printf("create/copy ratio, 1 MiB, whole processes: %.2f\n", Median(side[3].times) / Median(side[4].times));
  std::printf("create/copy ratio, 1 KiB, whole processes: %.2f\n", Median(side[5].times) / Median(side[6].times));
  std::printf("guess/file ratio, 1 MiB, whole processes: %.2f\n", Median(side[7].times) / Median(side[8].times));
  std::printf("display peak memory: %.2f MB\n", static_cast<double>(side[2].peakKiB) / 1024);
  ManyFiles(scratch);
  HundredThousandFiles(scratch);
  std::printf("cli start ratio vs soxi: %.2f\n", display / soxi);
  std::printf("cli start ratio vs true: %.2f\n", display / Median(side[0].times));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::strcmp(argv[1], kCopyMode) == 0) return Copy(argv[2], argv[3]);
  try {
    int rounds = bench::RoundsFromEnvironment(kDefaultRounds);
    if (argc > 1) rounds = std::atoi(argv[1]);
    const std::string self = fs::canonical("/proc/self/exe").string();
    return Bench(self, std::max(rounds, 1));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cli_bench: %s\n", error.what());
    return 1;
  }
}
