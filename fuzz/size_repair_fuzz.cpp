// SPDX-License-Identifier: MIT
// Property: a repair of a file's sizes writes nothing but the size fields it
// reports, each the little-endian bytes of its new value; it leaves a form
// and data that lie inside the file; a dry run plans the same writes and
// writes nothing; a refused file is left as it was; and once repaired, the
// file is right: a second repair finds nothing to write. The first input
// byte chooses --to-end; the rest is the whole file, held in memory by a
// memfd.
#include <sys/mman.h>
#include <unistd.h>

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
    FUZZ_CHECK(!report.repaired && report.writes.empty());
    return 0;
  }
  FUZZ_CHECK(report.writes == plan.writes);
  FUZZ_CHECK(report.repaired == !report.writes.empty());
  FUZZ_CHECK(report.dataOffset + 8 + static_cast<std::int64_t>(report.dataSize) <= length);
  FUZZ_CHECK(static_cast<std::int64_t>(report.riffSize) + 8 <= length);

  // Every byte outside the reported fields is as it was; inside, the new value.
  std::vector<std::uint8_t> expected = before;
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
  FUZZ_CHECK(second.writes.empty());
  FUZZ_CHECK(Contents(memory) == after);
  return 0;
}
