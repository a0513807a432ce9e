// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

// Ends the run at once when a property fails, so that libFuzzer keeps the
// input as a crash and the replay of the kept inputs fails.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)

namespace fuzz {

// Takes fixed-size values off the front of the fuzzer's bytes, least
// significant byte first; past the end every byte reads as zero.
class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t Take(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t byte = at_ < bytes_.size() ? bytes_[at_++] : 0;
      value |= byte << (8 * i);
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Puts the bytes into the memory file `memory` (a memfd) in place of what
// it held, and gives the path by which it opens as a file.
inline std::string HeldInMemory(int memory, const std::uint8_t* data, std::size_t size) {
  FUZZ_CHECK(memory >= 0);
  FUZZ_CHECK(::ftruncate(memory, 0) == 0);
  FUZZ_CHECK(size == 0 || ::pwrite(memory, data, size, 0) == static_cast<ssize_t>(size));
  return "/proc/self/fd/" + std::to_string(memory);
}

// A pipe that holds the bytes, its writing end closed: its reading end.
inline int PipeHolding(const std::uint8_t* data, std::size_t size) {
  int pipe[2];
  FUZZ_CHECK(::pipe2(pipe, O_CLOEXEC) == 0);
  FUZZ_CHECK(::fcntl(pipe[1], F_SETPIPE_SZ, 1 << 16) >= 0);
  FUZZ_CHECK(size == 0 || ::write(pipe[1], data, size) == static_cast<ssize_t>(size));
  ::close(pipe[1]);
  return pipe[0];
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
