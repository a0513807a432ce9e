// SPDX-License-Identifier: MIT
// The file layer under the commands, where the system's answers matter.
#include "files/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

#include "tests/test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::Pattern;

// Hands every pread64 of this process to the descriptor that it returns,
// for another thread to answer; -1 when the kernel allows no such filter.
int InterceptPread() {
  std::array<sock_filter, 4> program = {{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pread64, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  }};
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

// Answers the first intercepted call with EINTR, as a signal that arrives
// during a slow read does, and lets every later one run; returns how many
// it saw once `calls` have come.
int InterruptFirstOf(int listener, int calls) {
  int seen = 0;
  while (seen < calls) {
    seccomp_notif request{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    seccomp_notif_resp response{};
    response.id = request.id;
    if (seen == 0) {
      response.error = -EINTR;
    } else {
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    ++seen;
  }
  return seen;
}

TEST(File, AReadInterruptedBySignalIsRetried) {
  const testing_support::TempDir dir;
  testing_support::WriteFile(dir / "in.bin", Pattern(100));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wav::File file;
    wav::FileStatus status;
    if (wav::File::OpenForReading((dir / "in.bin").string(), file, status)) ::_exit(3);
    const int listener = InterceptPread();
    if (listener < 0) ::_exit(77);
    int seen = 0;
    std::thread answering([&] { seen = InterruptFirstOf(listener, 2); });
    Bytes bytes(100);
    std::size_t got = 0;
    const std::error_code error = file.ReadAt(0, bytes, got);
    // A read given up after the interruption leaves the answering thread
    // waiting for a second call: the exit ends it.
    if (error || got != 100 || bytes != Pattern(100)) ::_exit(1);
    answering.join();
    ::_exit(seen == 2 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this kernel takes no seccomp filter that hands calls over";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the interrupted read failed or came back short, 2: the answers went "
                                       "astray, 3: the file did not open";
}

// What a display's read-ahead may open: a regular file, also through a link,
// and nothing else, not even for a moment. A FIFO's writer waits in open()
// until a reader opens the FIFO, so an open of it would set the writer going.
TEST(File, OpenIfRegularOpensNothingButARegularFile) {
  const testing_support::TempDir dir;
  testing_support::WriteFile(dir / "song", Pattern(10));
  std::filesystem::create_symlink(dir / "song", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::atomic<bool> writerWent{false};
  testing_support::WatchedThread writer([&] {
    const int fd = ::open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
    writerWent = true;
    if (fd >= 0) ::close(fd);
  });
  // Only a writer that waits in its open tells whether a reader came.
  EXPECT_TRUE(writer.WaitUntilAsleepIn({"wait_for_partner"}));
  const std::string notRegular = "Not a regular file";
  const struct {
    std::string path;
    std::string failure;  ///< empty for an open that succeeds
  } cases[] = {
      {(dir / "song").string(), ""},
      {(dir / "link").string(), ""},
      {(dir / "folder").string(), std::generic_category().message(EISDIR)},
      {(dir / "fifo").string(), notRegular},
      {"/dev/null", notRegular},
      {(dir / "missing").string(), std::generic_category().message(ENOENT)},
  };
  for (const auto& c : cases) {
    wav::File file;
    wav::FileStatus status;
    const std::error_code error = wav::File::OpenIfRegular(c.path, file, status);
    EXPECT_EQ(error ? error.message() : "", c.failure) << c.path;
    if (c.failure.empty()) {
      EXPECT_EQ(status.length, 10) << c.path;
      std::array<std::uint8_t, 10> bytes{};
      std::size_t got = 0;
      EXPECT_FALSE(file.ReadAt(0, bytes, got));
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Pattern(10));
    } else {
      EXPECT_EQ(file.Descriptor(), -1) << c.path;
    }
  }
  // A reader's open wakes the waiting writer before it returns: a writer
  // still asleep there was never woken.
  EXPECT_TRUE(writer.AsleepIn({"wait_for_partner"})) << "the FIFO was opened";
  EXPECT_FALSE(writerWent) << "the FIFO was opened";
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.Join();
  ::close(reader);
}

// A FIFO read before its first writer has come waits for one, as cat does,
// instead of reading as empty, and then reads to that writer's end.
TEST(File, AFifoReadBeforeItsWriterCameWaitsForIt) {
  const testing_support::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  wav::File file;
  wav::FileStatus status;
  ASSERT_FALSE(wav::File::OpenForStreaming(fifo, file, status));
  std::array<std::uint8_t, 20> bytes{};
  std::size_t got = 99;
  std::size_t atEnd = 99;
  std::error_code error;
  testing_support::WatchedThread reading([&] {
    error = file.Read(bytes, got);
    if (!error) error = file.Read(bytes, atEnd);
  });
  EXPECT_TRUE(reading.WaitUntilAsleepIn({"do_sys_poll"})) << "the read did not wait for a writer";
  // Its open does not wait: the FIFO has a reader.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(writer, 0);
  EXPECT_EQ(::write(writer, Pattern(10).data(), 10), 10);
  ::close(writer);
  reading.Join();
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), Pattern(10));
  EXPECT_EQ(atEnd, 0u) << "no end after the writer had gone";
}

// A write into a FIFO whose reader does not read takes what fits, then waits
// for room only until the stop descriptor is readable: through the file's
// own open, and through a descriptor that it shares with another (standard
// output), whose flags stay as they were.
TEST(File, AWriteThatWaitsForItsReaderEndsAtTheStopDescriptor) {
  const testing_support::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::array<int, 2> stop{};
  ASSERT_EQ(::pipe2(stop.data(), O_CLOEXEC), 0);
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  const Bytes bytes = Pattern(1 << 20);
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "own");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    wav::File file;
    wav::FileStatus status;
    const int given = shared ? ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    ASSERT_FALSE(shared ? wav::File::Duplicate(given, file, status) : wav::File::OpenForWriting(fifo, file, status));
    ASSERT_FALSE(file.StopWaitsWith(stop[0]));
    std::error_code error;
    testing_support::WatchedThread writing([&] { error = file.WriteAt(0, bytes); });
    // A write that waits in the kernel hears no stop; only the reader lets
    // it go.
    const bool stuck = writing.WaitUntilAsleepIn({"pipe_write", "anon_pipe_write"});
    EXPECT_FALSE(stuck) << "the write waited in the kernel";
    Bytes received(bytes.size());
    std::size_t got = 0;
    const auto take = [&] {
      const ssize_t n = ::read(reader, received.data() + got, received.size() - got);
      if (n > 0) got += static_cast<std::size_t>(n);
      return n > 0;
    };
    while (stuck && !writing.Ended()) take();
    writing.Join();
    while (take()) {
    }
    EXPECT_EQ(error, std::errc::operation_canceled) << error.message();
    EXPECT_EQ(got, static_cast<std::size_t>(capacity));
    EXPECT_TRUE(std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(got), bytes.begin()));
    if (shared) {
      EXPECT_EQ(::fcntl(given, F_GETFL) & O_NONBLOCK, 0) << "the shared descriptor was made non-blocking";
      ::close(given);
    }
    ::close(reader);
  }
  ::close(stop[0]);
  ::close(stop[1]);
}

// The move that the output takes its name by when nothing may be replaced:
// by renameat2, and where that cannot refuse, by a link and a removal.
TEST(Directory, ARenameThatMayNotReplaceLeavesATakenNameAsItIs) {
  for (const bool withoutRenameat2 : {false, true}) {
    SCOPED_TRACE(withoutRenameat2 ? "by a link" : "by renameat2");
    const testing_support::TempDir dir;
    testing_support::WriteFile(dir / "new", Pattern(10));
    testing_support::WriteFile(dir / "taken", Pattern(20));
    // In a child, whose filter ends with it. Exit statuses: 1 the taken
    // name was not refused, 2 the free one not taken, 77 no filter.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As on a file system that cannot refuse to replace in the move
      // itself (NFS).
      if (withoutRenameat2 && !testing_support::FailSystemCall(SYS_renameat2, EINVAL)) ::_exit(77);
      wav::Directory directory;
      if (wav::Directory::Open(dir.String(), directory)) ::_exit(3);
      if (directory.RenameNoReplace("new", "taken") != std::errc::file_exists) ::_exit(1);
      if (directory.RenameNoReplace("new", "free")) ::_exit(2);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this kernel takes no seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing_support::ReadFile(dir / "taken"), Pattern(20));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"free", "taken"}));
    EXPECT_EQ(testing_support::ReadFile(dir / "free"), Pattern(10));
  }
}

}  // namespace
