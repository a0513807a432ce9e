// SPDX-License-Identifier: MIT
// Property: a repair of a file's sizes writes nothing but the header fields
// it rebuilds and the size fields it reports, each size the little-endian
// bytes of its new value; every rebuilt field held zeros, and lies before
// the data's first byte; it leaves a form and data that lie inside the
// file; a dry run plans the same writes and writes nothing; a refused file
// is left as it was; and once repaired, the file is right: a second repair
// finds nothing to write. The first input byte chooses --to-end (bit 0) and
// the format that a lost header is rebuilt with (bits 1 and 2): none, two
// PCM formats given, or like a sibling whose "fmt " is extensible; the rest
// is the whole file, held in memory by a memfd.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/repair_command.h"
#include "fuzz/fuzz_check.h"

namespace {

class QuietHost final : public commands::Host {
 public:
  void ShowMessage(const commands::Message& message) override { messages.push_back(message.text); }
  void Repaint() override {}
  std::vector<std::string> messages;
};

// A sibling recording of 24 bits in 2 channels, extensible as sox writes it,
// in a memfd of its own: 12 + 48 + 8 + 6 bytes.
std::string SiblingPath() {
  static const int sibling = [] {
    const std::vector<std::uint8_t> file = {
        'R',  'I',  'F',  'F', 66,  0,    0,    0, 'W', 'A', 'V',  'E', 'f',  'm', 't',  ' ', 40, 0,    0,
        0,    0xFE, 0xFF, 2,   0,   0x80, 0xBB, 0, 0,   0,   0x65, 4,   0,    6,   0,    24,  0,  22,   0,
        24,   0,    3,    0,   0,   0,    1,    0, 0,   0,   0,    0,   0x10, 0,   0x80, 0,   0,  0xAA, 0,
        0x38, 0x9B, 0x71, 'd', 'a', 't',  'a',  6, 0,   0,   0,    1,   2,    3,   4,    5,   6};
    const int fd = ::memfd_create("size_repair_fuzz_sibling", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0 && ::pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()));
    return fd;
  }();
  return "/proc/self/fd/" + std::to_string(sibling);
}

bool AllZero(const std::vector<std::uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

std::vector<std::uint8_t> Contents(int fd) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
  FUZZ_CHECK(bytes.empty() || ::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const int memory = ::memfd_create("size_repair_fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(memory >= 0);
  FUZZ_CHECK(::ftruncate(memory, 0) == 0);
  const std::vector<std::uint8_t> before(data + 1, data + size);
  FUZZ_CHECK(before.empty() ||
             ::pwrite(memory, before.data(), before.size(), 0) == static_cast<ssize_t>(before.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(memory);
  const auto length = static_cast<std::int64_t>(before.size());
  commands::RepairOptions options{.dryRun = true, .toEnd = (data[0] & 1U) != 0};
  switch ((data[0] >> 1U) & 3U) {
    case 1:
      options.format = wav::PcmFormat{2, 44'100, 16};
      break;
    case 2:
      options.format = wav::PcmFormat{1, 8'000, 8};
      break;
    case 3:
      options.like = SiblingPath();
      break;
    default:
      break;
  }

  QuietHost planning;
  commands::RepairReport plan;
  commands::RunRepairCommand(path, options, plan, planning);
  FUZZ_CHECK(Contents(memory) == before);
  FUZZ_CHECK(!plan.repaired);

  options.dryRun = false;
  QuietHost host;
  commands::RepairReport report;
  commands::RunRepairCommand(path, options, report, host);
  const std::vector<std::uint8_t> after = Contents(memory);
  FUZZ_CHECK(host.messages == planning.messages);
  if (!host.messages.empty()) {
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(!report.repaired && report.writes.empty() && report.rebuilt.empty());
    return 0;
  }
  FUZZ_CHECK(report.writes == plan.writes);
  FUZZ_CHECK(report.rebuilt == plan.rebuilt);
  FUZZ_CHECK(report.repaired == !(report.writes.empty() && report.rebuilt.empty()));
  FUZZ_CHECK(report.dataOffset + 8 + static_cast<std::int64_t>(report.dataSize) <= length);
  FUZZ_CHECK(static_cast<std::int64_t>(report.riffSize) + 8 <= length);

  // Every byte outside the reported fields is as it was; inside, the new
  // value. A rebuilt field held zeros, and is header: it ends before the
  // data's first byte.
  std::vector<std::uint8_t> expected = before;
  for (const commands::HeaderWrite& write : report.rebuilt) {
    const auto width = static_cast<std::int64_t>(write.newBytes.size());
    FUZZ_CHECK(write.oldBytes.size() == write.newBytes.size() && AllZero(write.oldBytes));
    FUZZ_CHECK(write.offset >= 0 && write.offset + width <= report.dataOffset + 8);
    for (std::size_t i = 0; i < write.newBytes.size(); ++i) {
      FUZZ_CHECK(before[static_cast<std::size_t>(write.offset) + i] == 0);
      expected[static_cast<std::size_t>(write.offset) + i] = write.newBytes[i];
    }
  }
  for (const commands::SizeWrite& write : report.writes) {
    FUZZ_CHECK(write.oldValue != write.newValue);
    FUZZ_CHECK(write.offset >= 0 && write.offset + static_cast<std::int64_t>(write.width) <= length);
    for (std::size_t i = 0; i < write.width; ++i) {
      expected[static_cast<std::size_t>(write.offset) + i] = static_cast<std::uint8_t>(write.newValue >> (8 * i));
    }
  }
  FUZZ_CHECK(after == expected);

  QuietHost again;
  commands::RepairReport second;
  commands::RunRepairCommand(path, options, second, again);
  FUZZ_CHECK(again.messages.empty());
  FUZZ_CHECK(second.writes.empty() && second.rebuilt.empty());
  FUZZ_CHECK(Contents(memory) == after);
  return 0;
}
