// SPDX-License-Identifier: MIT
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace bench {
namespace {

namespace fs = std::filesystem;

// Makes benchmark input, starts the programs to be timed and reduces their times to medians.
// Errors leave as exceptions through Fail and FailErrno; the latter reads errno when it throws, so
// clean-up in between has to preserve it. AlternateRounds collects the times that Median then
// reduces.
constexpr std::int64_t kMiB = 1 << 20;

}  // namespace

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

[[noreturn]] void FailErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

fs::path BaseFolder() {
  if (const char* named = std::getenv("BENCH_DIR"); named != nullptr && *named != '\0') return named;
  std::error_code error;
  // With the error code passed in, a failed check moves on to the temporary folder instead of
  // throwing.
  if (fs::is_directory("/dev/shm", error)) return "/dev/shm";
  return fs::temp_directory_path();
}

fs::path MakeScratchFolder(const fs::path& base) {
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // real name.
  std::string pattern = (base / "wavheader-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) FailErrno("cannot make a folder in " + base.string());
  return pattern;
}

void MakeRandomFile(const fs::path& path, std::int64_t bytes) {
  // O_EXCL makes an existing file an error, so nothing is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) FailErrno("cannot create " + path.string());
  std::vector<std::uint64_t> buffer(static_cast<std::size_t>(kMiB) / sizeof(std::uint64_t));
  // The seed depends only on the size, so equal sizes give equal bytes on every run.
  std::uint64_t state = 0x2545F4914F6CDD1DULL ^ static_cast<std::uint64_t>(bytes);
  std::int64_t left = bytes;
  while (left > 0) {
    for (std::uint64_t& word : buffer) {
      std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      word = z ^ (z >> 31);
    }
    const auto* data = reinterpret_cast<const char*>(buffer.data());
    // For 1.5 MiB the passes write 1,048,576 and then 524,288 bytes; the inner loop continues
    // after short writes.
    auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, kMiB));
    while (chunk > 0) {
      const ssize_t n = ::write(fd, data, chunk);
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes also counts as failure, as retrying it could loop forever.
      if (n <= 0) {
        // close may change errno, which FailErrno reports.
        const int error = errno;
        ::close(fd);
        errno = error;
        FailErrno("cannot write " + path.string());
      }
      data += n;
      chunk -= static_cast<std::size_t>(n);
      left -= n;
    }
  }
  // EINVAL means that the descriptor does not support fsync, which is accepted.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(fd);
    errno = error;
    FailErrno("cannot flush " + path.string());
  }
  if (::close(fd) != 0) FailErrno("cannot close " + path.string());
}

pid_t StartQuietly(const std::vector<std::string>& command, char* const* environment) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, and does not search PATH, so
  // command[0] must be a path. The caller has to wait for the returned pid.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail("cannot start " + command[0] + ": " + std::system_category().message(spawned));
  return pid;
}

int RoundsFromEnvironment(int otherwise) {
  const char* text = std::getenv("BENCH_ROUNDS");
  if (text == nullptr || *text == '\0') return otherwise;
  const std::string_view view(text);
  int rounds = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), rounds);
  // The end check refuses trailing text such as "12x"; a number too large for int arrives as an
  // error.
  if (error != std::errc() || end != view.data() + view.size() || rounds < 1 || rounds > 999) {
    Fail("BENCH_ROUNDS must be a whole number from 1 to 999, not \"" + std::string(view) + '"');
  }
  return rounds;
}

double Seconds(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

RoundTimes AlternateRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                           const std::function<void(int round, double first, double second)>& afterRound) {
  // These two results are dropped.
  first();
  second();
  RoundTimes times;
  for (int round = 0; round < rounds; ++round) {
    // Three rounds run first-second, second-first, first-second; pairs stay matched by index
    // whichever ran first.
    if (round % 2 == 0) {
      times.first.push_back(first());
      times.second.push_back(second());
    } else {
      times.second.push_back(second());
      times.first.push_back(first());
    }
    if (afterRound) afterRound(round, times.first.back(), times.second.back());
  }
  return times;
}

// Sorts its own copy, so the caller's order stays. Needs at least one value: {3, 1, 2} gives 2,
// and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Figure(double value, int decimals) {
  char text[64];
  // snprintf cuts the text at 63 characters rather than overrun the buffer.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace bench
