// SPDX-License-Identifier: MIT
// A display of many paths: the read-ahead's threads, which never hold the
// display up, and the paths, which the command line holds as argv's own.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "commands/display_command.h"

namespace {

using commands::DisplayRead;
using commands::DisplayReadAhead;

// Paths named by their number, "0" to "COUNT - 1".
struct NumberedPaths {
  explicit NumberedPaths(int count) {
    for (int i = 0; i < count; ++i) texts.push_back(std::to_string(i));
    for (const std::string& text : texts) views.push_back(text.c_str());
  }
  std::vector<std::string> texts;
  std::vector<const char*> views;
};

// A reader that reads path N as a file of N bytes and counts its reads.
// Path "0" is held until Release(), or, should the display wait for it and
// so never release it, until a bound far past any run, which Held() tells.
class HoldingReader {
 public:
  bool Read(const std::string& path, DisplayRead& read) {
    if (path == "0") {
      std::unique_lock lock(mutex_);
      holding_ = true;
      changed_.notify_all();
      held_ = !changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
      holding_ = false;
    }
    read.length = std::stoll(path);
    reads_.fetch_add(1);
    reads_.notify_all();
    return true;
  }
  // Waits until a thread is reading path "0".
  void WaitUntilHolding() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  // Waits until `count` paths have been read.
  void WaitForReads(int count) {
    for (int seen = reads_.load(); seen < count; seen = reads_.load()) reads_.wait(seen);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  bool held_ = false;
  std::atomic<int> reads_{0};
};

TEST(DisplayReadAhead, HandsTheDisplayWhatItsThreadsReadEachForItsOwnPath) {
  const NumberedPaths paths(20);
  HoldingReader reader;
  reader.Release();
  DisplayReadAhead ahead(paths.views, "-", 3, 64,
                         [&](const std::string& path, DisplayRead& read) { return reader.Read(path, read); });
  // The window holds them all: every one is read before the display comes.
  reader.WaitForReads(20);
  for (std::size_t i = 0; i < 20; ++i) {
    DisplayRead read;
    ASSERT_TRUE(ahead.Take(i, read)) << i;
    EXPECT_EQ(read.length, static_cast<std::int64_t>(i));
  }
}

TEST(DisplayReadAhead, NeverHoldsTheDisplayUpForAThreadThatIsStillReading) {
  // Past a window too, so that the threads wait for room while the
  // display goes on.
  const NumberedPaths paths(300);
  HoldingReader reader;
  DisplayReadAhead ahead(paths.views, "-", 2, 16,
                         [&](const std::string& path, DisplayRead& read) { return reader.Read(path, read); });
  // One thread holds path 0; the other reads the rest of the window, 1 to
  // 14, and waits for room.
  reader.WaitUntilHolding();
  reader.WaitForReads(14);
  for (std::size_t i = 0; i < paths.views.size(); ++i) {
    DisplayRead read;
    const bool taken = ahead.Take(i, read);
    // Path 0 is left to the display at once, though a thread is reading it.
    if (i == 0) {
      EXPECT_FALSE(taken);
    } else if (i <= 14) {
      EXPECT_TRUE(taken) << i;
    }
    if (taken) {
      EXPECT_EQ(read.length, static_cast<std::int64_t>(i)) << "the read of another path";
    }
  }
  reader.Release();
  ahead.Stop();
  EXPECT_FALSE(reader.Held()) << "the display waited for the thread that read path 0";
}

TEST(DisplayReadAhead, ReadsNothingOnOneProcessorAndKeepsOneForTheDisplay) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const int processors = CPU_COUNT(&all);
  const struct {
    int processors;
    unsigned threads;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {5, 4}, {8, 4}};
  for (const auto& c : cases) {
    if (c.processors > processors) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, given = 0; cpu < CPU_SETSIZE && given < c.processors; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++given;
      }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(DisplayReadAhead::DefaultThreads(1000), c.threads) << c.processors << " processors";
    EXPECT_EQ(DisplayReadAhead::DefaultThreads(1), 0U) << "a single path";
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(Arguments, HoldThePathsAsArgvsOwnTexts) {
  std::string words[] = {"wavheader", "a.wav", "--display", "b.wav", "--", "-c.wav"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const app::Arguments arguments = app::ParseArguments(static_cast<int>(std::size(words)), argv.data());
  ASSERT_EQ(arguments.mode, app::Arguments::Mode::Commands);
  const std::vector<const char*> expected = {words[1].c_str(), words[3].c_str(), words[5].c_str()};
  EXPECT_EQ(arguments.run.paths, expected);
}

}  // namespace
