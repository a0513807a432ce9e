// SPDX-License-Identifier: MIT
#pragma once

// What the benchmarks share: where their files go, the input they time, and
// how they reduce and print their figures.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

[[noreturn]] void Fail(const std::string& what);
/// Fails with errno's text after `what`.
[[noreturn]] void FailErrno(const std::string& what);

/// $BENCH_DIR when it is set, else /dev/shm where it exists, else the
/// system's temporary folder.
std::filesystem::path BaseFolder();
/// A new private folder in `base`.
std::filesystem::path MakeScratchFolder(const std::filesystem::path& base);

/// Writes `bytes` pseudo-random bytes (SplitMix64) through one fixed buffer
/// into a new file and flushes them to the disk, so that no write-back of
/// the input runs while the jobs are timed.
void MakeRandomFile(const std::filesystem::path& path, std::int64_t bytes);

/// Starts the program command[0] with its arguments and `environment` (as
/// environ is), its standard output and error on /dev/null; fails when it
/// cannot be started.
pid_t StartQuietly(const std::vector<std::string>& command, char* const* environment);

/// The rounds that $BENCH_ROUNDS sets, from 1 to 999, or `otherwise`.
int RoundsFromEnvironment(int otherwise);

double Seconds(const std::function<void()>& job);

/// The seconds of each round of two jobs.
struct RoundTimes {
  std::vector<double> first;
  std::vector<double> second;
};
/// Runs each job once untimed, which brings the code, the input's pages and
/// the memory that the outputs take into use, then `rounds` timed rounds of
/// both, each job in first place half of the time, so that neither gains
/// from what the other left behind. Each job times itself, leaving out what
/// it does to set up and clean up; `afterRound` is told each round's times.
RoundTimes AlternateRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                           const std::function<void(int round, double first, double second)>& afterRound = {});
double Median(std::vector<double> values);
/// The value with a fixed number of decimals.
std::string Figure(double value, int decimals);

}  // namespace bench
