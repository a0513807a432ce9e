// SPDX-License-Identifier: MIT
// Times the built program's repair of a header in place (wavheader --repair)
// against cp of the same file, each as a whole process, at several sizes: the
// repair's cost is its start, the walk of the chunks, the search of the last
// MiB for chunks after the data (the sizes are lost, so it must look), two
// writes of 4 bytes and their sync, and cp's grows with the file.
//
//   repair_bench [MiB...]    MiB of each file; 16, 256 and 1024 when none is given
//
// Every round first spoils both sizes of the file's header, untimed, then
// times wavheader --repair on it, which must write both back, and cp of it to a
// new file, in alternating order after one warm-up; 9 rounds, or
// $BENCH_ROUNDS. Files go in a private folder under $BENCH_DIR, by default
// /dev/shm where it exists, and are removed at the end, also after a failure
// or an interrupt. The last line is "repair/cp ratio: R" for the last size.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "wav/pcm_format.h"
#include "wav/wav_header.h"

namespace {

namespace fs = std::filesystem;
using bench::Fail;
using bench::FailErrno;
using bench::Figure;

constexpr int kRounds = 9;
constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kDefaultMiB[] = {16, 256, 1024};
// The largest file that the repair takes, in whole MiB.
constexpr std::int64_t kMaxMiB = 4096;

// The signals that end the benchmark. They are held back while it runs, so
// that it can remove its files before it ends by one, and let through to
// the programs it starts, which end at once.
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

// Thrown when one of the ending signals has arrived.
struct Interrupted {
  int signal;
};

void StopIfInterrupted() {
  const sigset_t ending = EndingSignals();
  sigset_t pending;
  sigpending(&pending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&pending, signal) == 1) {
      int taken = 0;
      sigwait(&ending, &taken);
      throw Interrupted{taken};
    }
  }
}

// Runs a program to its end with standard output on /dev/null; says whether
// it exited with 0.
bool Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    errno = spawned;
    FailErrno("cannot start " + arguments[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) FailErrno("cannot wait for " + arguments[0]);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Four bytes at an offset of the file.
std::array<std::uint8_t, 4> BytesAt(int fd, off_t offset) {
  std::array<std::uint8_t, 4> bytes{};
  if (::pread(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
    FailErrno("cannot read the header");
  }
  return bytes;
}

// The file under repair: a canonical header in front of random sound.
class Recording {
 public:
  Recording(fs::path path, std::int64_t bytes) : path_(std::move(path)) {
    bench::MakeRandomFile(path_, bytes);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) FailErrno("cannot open " + path_.string());
    const wav::HeaderImage image = wav::EncodeHeader(wav::PcmHeader(wav::kCreatedPcmFormat, 0));
    if (::pwrite(fd_, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size())) {
      FailErrno("cannot write the header of " + path_.string());
    }
    const wav::CorrectSizes correct = wav::CorrectSizesForLength(bytes);
    right_ = {LittleEndian(static_cast<std::uint32_t>(correct.chunkSize)),
              LittleEndian(static_cast<std::uint32_t>(correct.dataSize))};
  }
  ~Recording() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  const fs::path& Path() const { return path_; }

  // Both sizes 0, as a recorder that never finished leaves them, on the
  // device before the repair starts.
  void Spoil() const {
    const std::array<std::uint8_t, 4> zero{};
    for (const off_t offset : {4, 40}) {
      if (::pwrite(fd_, zero.data(), zero.size(), offset) != static_cast<ssize_t>(zero.size())) {
        FailErrno("cannot spoil " + path_.string());
      }
    }
    if (::fdatasync(fd_) != 0) FailErrno("cannot flush " + path_.string());
  }

  bool Repaired() const { return BytesAt(fd_, 4) == right_[0] && BytesAt(fd_, 40) == right_[1]; }

 private:
  static std::array<std::uint8_t, 4> LittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  }

  fs::path path_;
  int fd_ = -1;
  std::array<std::array<std::uint8_t, 4>, 2> right_{};
};

// Removes the scratch folder, once emptied, at the end of the run.
class ScratchFolder {
 public:
  ScratchFolder() : path_(bench::MakeScratchFolder(bench::BaseFolder())) {}
  ~ScratchFolder() { ::rmdir(path_.c_str()); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

struct Medians {
  double repair = 0;
  double copy = 0;
};

Medians TimeSize(const fs::path& folder, std::int64_t mib) {
  const int rounds = bench::RoundsFromEnvironment(kRounds);
  const std::int64_t bytes = mib * kMiB;
  std::printf("%lld MiB, %d rounds after one warm-up\n", static_cast<long long>(mib), rounds);
  std::fflush(stdout);
  const Recording recording(folder / "recording.wav", bytes);
  const fs::path copy = folder / "copy.wav";
  struct CopyRemover {
    const fs::path& path;
    ~CopyRemover() { ::unlink(path.c_str()); }
  } removeCopy{copy};

  const auto timeRepair = [&] {
    recording.Spoil();
    StopIfInterrupted();
    bool ran = false;
    const double seconds = bench::Seconds([&] {
      ran = Run({WAVHEADER_PROGRAM, "--repair", recording.Path().string()});
    });
    if (!ran || !recording.Repaired()) Fail("wavheader --repair did not repair " + recording.Path().string());
    return seconds;
  };
  const auto timeCopy = [&] {
    StopIfInterrupted();
    bool ran = false;
    const double seconds = bench::Seconds([&] { ran = Run({"cp", recording.Path().string(), copy.string()}); });
    if (!ran || static_cast<std::int64_t>(fs::file_size(copy)) != bytes) Fail("cp did not copy the recording");
    fs::remove(copy);
    return seconds;
  };
  const bench::RoundTimes times = bench::AlternateRounds(rounds, timeRepair, timeCopy);
  const Medians medians{bench::Median(times.first), bench::Median(times.second)};
  std::printf("  repair (median): %s ms\n", Figure(medians.repair * 1e3, 3).c_str());
  std::printf("  cp     (median): %s ms\n", Figure(medians.copy * 1e3, 3).c_str());
  std::printf("  repair/cp ratio at %lld MiB: %s (1/%s)\n", static_cast<long long>(mib),
              Figure(medians.repair / medians.copy, 5).c_str(), Figure(medians.copy / medians.repair, 0).c_str());
  std::fflush(stdout);
  return medians;
}

std::int64_t ParseMiB(std::string_view text) {
  std::int64_t mib = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mib);
  if (error != std::errc() || end != text.data() + text.size() || mib < 1 || mib > kMaxMiB) {
    Fail("the size must be a whole number of MiB from 1 to " + std::to_string(kMaxMiB) + ", not \"" +
         std::string(text) + '"');
  }
  return mib;
}

int RunBenchmark(const std::vector<std::int64_t>& sizes) {
  const ScratchFolder folder;
  std::printf("repair benchmark in %s: wavheader --repair against cp, whole processes\n", folder.Path().c_str());
  std::fflush(stdout);
  Medians last;
  for (const std::int64_t mib : sizes) last = TimeSize(folder.Path(), mib);
  std::printf("repair/cp ratio: %s\n", Figure(last.repair / last.copy, 5).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  try {
    std::vector<std::int64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(ParseMiB(argv[i]));
    if (sizes.empty()) sizes.assign(std::begin(kDefaultMiB), std::end(kDefaultMiB));
    return RunBenchmark(sizes);
  } catch (const Interrupted& interrupted) {
    // Every file is gone by now; end as the signal would have ended it.
    std::signal(interrupted.signal, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    std::raise(interrupted.signal);
    return 1;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "repair_bench: %s\n", error.what());
    return 1;
  }
}
