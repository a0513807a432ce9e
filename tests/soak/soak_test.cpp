// SPDX-License-Identifier: MIT
// 10,000 create and display commands in a row on inputs of mixed sizes, some
// of them missing: the open descriptors and the resident memory are printed
// at the start and the end and must not grow. A leak of one descriptor per
// command, or of one copy buffer per create, fails it at once.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "commands/create_command.h"
#include "commands/display_command.h"
#include "tests/test_support.h"

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer holds freed memory back in a quarantine of 256 MiB and in
// each thread's quarantine cache, which resident memory would count as
// growth; this test is about the program's own memory. ASAN_OPTIONS still
// overrides this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"; }
#endif

namespace {

constexpr int kCommands = 10'000;
// Leaves room for the allocator's own swings, and is less than a leak of
// 100 bytes per command adds up to over 10,000 commands.
constexpr long kRssSlackKiB = 768;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// Keeps only what the last command said, so that the host itself stays flat.
class LastMessageHost : public commands::Host {
 public:
  void ShowMessage(const commands::Message& message) override { last = message.text; }
  void Repaint() override {}
  std::string last;
};

struct Input {
  std::string name;
  long size;  // -1: no such file
};

void Report(const char* when, std::size_t descriptors, long rss) {
  std::cout << when << ": " << descriptors << " open descriptors, VmRSS " << rss << " KiB" << std::endl;
}

TEST(Soak, TenThousandCommandsLeaveDescriptorsAndMemoryFlat) {
  // The creates write some 200 MB in all; the file system plays no part in
  // what is measured, so they go to memory where the machine has /dev/shm.
  const testing_support::TempDir dir =
      std::filesystem::is_directory("/dev/shm") ? testing_support::TempDir("/dev/shm") : testing_support::TempDir();
  const std::array<Input, 10> inputs = {{
      {"empty", 0},
      {"one", 1},
      {"short", 43},
      {"exact", 44},
      {"long", 45},
      {"k", 1000},
      {"page", 4096},
      {"odd", 65'537},
      {"big", 300'000},
      {"missing", -1},
  }};
  for (const Input& input : inputs) {
    if (input.size >= 0) {
      testing_support::WriteFile(dir / input.name, testing_support::Pattern(static_cast<std::size_t>(input.size)));
    }
  }

  LastMessageHost host;
  auto run = [&](int i) {
    const Input& input = inputs[static_cast<std::size_t>(i / 2) % inputs.size()];
    host.last.clear();
    if (i % 2 == 0) {
      commands::RunCreateCommand(dir.String(), input.name, host);
      ASSERT_EQ(host.last, input.size < 0 ? commands::kNoInputFileMessage : "done!") << "command " << i;
    } else {
      // Every other display reads the file that the create before it wrote.
      const std::string name = (i / 2) % 2 == 0 ? input.name : commands::OutputFileName(input.name);
      commands::RunDisplayCommand(dir.String(), name, host);
      ASSERT_EQ(host.last, input.size < 0 ? commands::kNoInputFileMessage : "") << "command " << i;
    }
  };

  const std::size_t descriptorsAtStart = OpenDescriptors();
  const long rssAtStart = ResidentKiB();
  Report("start", descriptorsAtStart, rssAtStart);
  // The first commands bring the allocator's pools and the libraries' lazy
  // state to their working size; memory is compared from there on.
  constexpr int kWarmUp = 200;
  for (int i = 0; i < kWarmUp; ++i) ASSERT_NO_FATAL_FAILURE(run(i));
  const long rssWarm = ResidentKiB();
  Report("after warm-up", OpenDescriptors(), rssWarm);
  for (int i = kWarmUp; i < kCommands; ++i) ASSERT_NO_FATAL_FAILURE(run(i));
  const std::size_t descriptorsAtEnd = OpenDescriptors();
  const long rssAtEnd = ResidentKiB();
  Report("end", descriptorsAtEnd, rssAtEnd);

  EXPECT_EQ(descriptorsAtEnd, descriptorsAtStart);
  ASSERT_GT(rssWarm, 0);
  EXPECT_LE(rssAtEnd - rssWarm, kRssSlackKiB);
}

}  // namespace
