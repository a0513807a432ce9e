// SPDX-License-Identifier: MIT
#include "tests/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace testing_support {

// Lets tests work against a real Linux system: directories and files, known byte sequences, system
// calls that fail on demand, and a rerun of a test without root's rights. Threads that block store
// their kernel thread id first, and their wait is then read from /proc/self/task, so that tests
// depend on an observed state and not on a guessed delay. Broken setup is thrown as an exception
// or returned as false, while the unprivileged rerun reports through gtest's own assertions.
// Whether a program exists is left to the shell's lookup.
bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool FailSystemCall(long number, int error) {
  // Loads the call's number and compares it: a match skips 0 instructions and reaches the errno
  // answer, anything else skips 1 and reaches the allow answer.
  std::array<sock_filter, 4> program = {{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  }};
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // An unprivileged thread may install a filter only after giving up new privileges, so the prctl
  // comes first. Neither step can be undone.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "wavheader-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so they must end the string, which afterwards holds the
  // real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overloads that take an error code report failures there instead of throwing, which a
  // destructor must not do.
  std::error_code ignored;
  // A test may have taken the write permission away; give it back first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  // The iterator's order is unspecified; sorting lets a test compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

WaitingFifoWriter::WaitingFifoWriter(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
  // The thread refers to this local, which is sound because it writes it before opening the FIFO
  // and the constructor stays in the loop below until it has seen the value.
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
  // Non-blocking, so that Opened answers at once when no event is there.
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0 || ::inotify_add_watch(watch_, fifo_.c_str(), IN_OPEN) < 0) {
    throw std::runtime_error("cannot watch the FIFO");
  }
}

WaitingFifoWriter::~WaitingFifoWriter() {
  // Comes before the join, which would otherwise wait for a thread still held in its open.
  // O_NONBLOCK matters when another reader has already let the writer go: a blocking open would
  // then wait for a new writer.
  const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer_.join();
  if (reader >= 0) ::close(reader);
  ::close(watch_);
}

bool WaitingFifoWriter::Opened() const {
  alignas(inotify_event) char events[4096];
  // Reading takes the events out of the queue, so a second call tells only of opens since the
  // first.
  return ::read(watch_, events, sizeof events) > 0;
}

Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    // Both characters are checked because stoul alone would accept "+5" or stop early in "5g". The
    // casts are needed as isxdigit is undefined for negative values.
    if (pair.size() != 2 || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
      throw std::invalid_argument("not a hex byte: " + pair);
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

Bytes Le(std::uint64_t value, std::size_t width) {
  Bytes bytes(width);
  // Le(0x1234, 4) gives 34 12 00 00. The width may be at most 8, as shifting by 64 or more is
  // undefined.
  for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Pattern(std::size_t count) {
  Bytes bytes(count);
  // The count goes into the seed, so contents of different lengths do not simply begin alike.
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(count);
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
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
  // Stream buffer iterators take every byte as it is, whitespace included; an empty file gives no
  // bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The thread starts while members are being built, so `thread_` has to stay declared after the two
// atomics it writes. An exception that leaves `work` would end the whole program.
WatchedThread::WatchedThread(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        id_ = static_cast<pid_t>(::syscall(SYS_gettid));
        work();
        ended_ = true;
      }) {}

bool WatchedThread::AsleepIn(std::initializer_list<std::string_view> wchans) const {
  const pid_t id = id_;
  if (id == 0) return false;
  std::ifstream file("/proc/self/task/" + std::to_string(id) + "/wchan");
  std::string name;
  // Once the thread is gone its file cannot be read, and the answer is false.
  return std::getline(file, name) && std::find(wchans.begin(), wchans.end(), name) != wchans.end();
}

bool WatchedThread::WaitUntilAsleepIn(std::initializer_list<std::string_view> wchans) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended_ && std::chrono::steady_clock::now() < until) {
    if (AsleepIn(wchans)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool AskUnwrittenPages(const std::filesystem::path& path, UnwrittenPages& pages) {
  // Both structs are filled or read by the kernel, so the order and width of their fields must
  // stay.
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
  // After a failed call these are zeros, just as for a file fully written; only the result tells
  // the two apart. If the open fails, `pages` is left alone.
  pages = {stat.dirty, stat.writeback};
  return result == 0;
}

void ExpectPassesUnprivileged(const TempDir& home) {
  constexpr unsigned kNobody = 65534;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + '.' + test->name();
  ASSERT_EQ(::chown(home.Path().c_str(), kNobody, kNobody), 0) << std::strerror(errno);
  // The test program itself, open across setpriv's exec: its path may lead
  // through folders that the user may not search.
  const int program = ::open("/proc/self/exe", O_RDONLY);
  ASSERT_GE(program, 0) << std::strerror(errno);
  std::array<int, 2> ends{};
  // Close-on-exec keeps the original ends out of the child, which holds only the copies made as
  // its output.
  ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0) << std::strerror(errno);

  const std::string id = std::to_string(kNobody);
  std::vector<std::string> arguments{
      "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "/proc/self/fd/" + std::to_string(program),
      filter};
  // TempDir in the child finds its parent folder through this; the inherited TMPDIR is dropped
  // below so that only one remains.
  std::vector<std::string> environment{"TMPDIR=" + home.String()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TMPDIR=")) environment.emplace_back(*entry);
  }
  // The pointers lead into the strings, so the vectors must not change before the spawn.
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  pid_t child = -1;
  // Returns the error number instead of setting errno.
  const int spawned = ::posix_spawnp(&child, "setpriv", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  ::close(program);

  std::string output;
  std::array<char, 4096> buffer{};
  // Reads to the end before waiting for the child, which could otherwise block on a full pipe. The
  // end comes only because the parent's write end is closed above.
  for (;;) {
    const ssize_t got = ::read(ends[0], buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  // Checked after the descriptors are closed, since a failed ASSERT returns from the function.
  ASSERT_EQ(spawned, 0) << "cannot run setpriv: " << std::strerror(spawned);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // Run, and not skipped there either.
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace testing_support
