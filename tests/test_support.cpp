// SPDX-License-Identifier: MIT
#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "wavheader-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the write permission away; give it back first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

WaitingFifoWriter::WaitingFifoWriter(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
  std::atomic<pid_t> thread{0};
  writer_ = std::thread([this, &thread] {
    thread = static_cast<pid_t>(::syscall(SYS_gettid));
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  // The kernel names where the thread waits: wait_for_partner inside the
  // FIFO's open (fifo_open where that is inlined).
  const auto waiting = [&] {
    if (thread == 0) return false;
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/wchan");
    std::string where;
    in >> where;
    return where == "wait_for_partner" || where == "fifo_open";
  };
  while (!waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0 || ::inotify_add_watch(watch_, fifo_.c_str(), IN_OPEN) < 0) {
    throw std::runtime_error("cannot watch the FIFO");
  }
}

WaitingFifoWriter::~WaitingFifoWriter() {
  const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer_.join();
  if (reader >= 0) ::close(reader);
  ::close(watch_);
}

bool WaitingFifoWriter::Opened() const {
  alignas(inotify_event) char events[4096];
  return ::read(watch_, events, sizeof events) > 0;
}

Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    if (pair.size() != 2 || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
      throw std::invalid_argument("not a hex byte: " + pair);
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

Bytes Pattern(std::size_t count) {
  Bytes bytes(count);
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(count);
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool AskUnwrittenPages(const std::filesystem::path& path, UnwrittenPages& pages) {
  struct {
    std::uint64_t offset, length;
  } range{0, 0};  // length 0: to the end
  struct {
    std::uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
  } stat{};
  constexpr long kCachestat = 451;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const long result = ::syscall(kCachestat, fd, &range, &stat, 0);
  ::close(fd);
  pages = {stat.dirty, stat.writeback};
  return result == 0;
}

}  // namespace testing_support
