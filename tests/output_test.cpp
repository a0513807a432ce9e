// SPDX-License-Identifier: MIT
#include "cli/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "cli/command_line.h"
#include "tests/string_output.h"

namespace {

using testing_support::StringOutput;

// A pipe whose ends close with it.
struct Pipe {
  // When no pipe can be made both ends are -1, which the tests check before use and the destructor
  // skips.
  Pipe() {
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) ends = {-1, -1};
  }
  ~Pipe() {
    for (const int end : ends) {
      if (end >= 0) ::close(end);
    }
  }
  // A copy would close the same two descriptors a second time, by when their numbers could belong
  // to other files.
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int Read() const { return ends[0]; }
  int Write() const { return ends[1]; }
  // Asks the kernel how many bytes wait unread and leaves them in the pipe, so it can be called
  // again and again. A failed call gives -1, which no expected count equals.
  int Queued() const {
    int queued = -1;
    return ::ioctl(Read(), FIONREAD, &queued) == 0 ? queued : -1;
  }
  std::array<int, 2> ends{};
};

TEST(FileOutput, WritesInBlocksWhenItIsFullOrFlushed) {
  Pipe pipe;
  ASSERT_GE(pipe.Read(), 0);
  cli::FileOutput out(pipe.Write(), -1, 4096);
  const std::string line(100, 'x');
  for (int i = 0; i < 40; ++i) out << line;
  EXPECT_EQ(pipe.Queued(), 0) << "4,000 bytes are still held";
  out << line;
  EXPECT_EQ(pipe.Queued(), 4096) << "a full buffer goes out whole";
  out.Flush();
  EXPECT_EQ(pipe.Queued(), 4100);
  // A text longer than the buffer goes out in full buffers, and its end is held.
  out << std::string(10'000, 'y');
  EXPECT_EQ(pipe.Queued(), 4100 + 8192);
  out.Flush();
  EXPECT_EQ(pipe.Queued(), 14'100);
  EXPECT_FALSE(out.Error());
}

TEST(FileOutput, AReadableStopDescriptorEndsAWriteThatWouldWait) {
  Pipe output;
  Pipe stop;
  ASSERT_GE(output.Read(), 0);
  ASSERT_GE(stop.Read(), 0);
  // A pipe that nobody reads, full: a plain write would wait for ever.
  ASSERT_EQ(::fcntl(output.Write(), F_SETFL, O_NONBLOCK), 0);
  const std::string page(4096, 'p');
  while (::write(output.Write(), page.data(), page.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  ASSERT_EQ(::fcntl(output.Write(), F_SETFL, 0), 0);
  ASSERT_EQ(::write(stop.Write(), "s", 1), 1);

  cli::FileOutput out(output.Write(), stop.Read());
  out << "one more line\n";
  out.Flush();
  EXPECT_TRUE(out.Stopped());
  EXPECT_FALSE(out.Error());
  // And every line after it is dropped, though the pipe now has room.
  std::array<char, 4096> drained{};
  ASSERT_EQ(::read(output.Read(), drained.data(), drained.size()), 4096);
  const int queued = output.Queued();
  out << "and another\n";
  out.Flush();
  EXPECT_EQ(output.Queued(), queued);
}

TEST(FileOutput, AReadableStopDescriptorStillLetsOutWhatFitsAtOnce) {
  // The line that says how a stopped run ended, into a pipe that has room.
  Pipe output;
  Pipe stop;
  ASSERT_GE(output.Read(), 0);
  ASSERT_GE(stop.Read(), 0);
  ASSERT_EQ(::write(stop.Write(), "s", 1), 1);
  cli::FileOutput out(output.Write(), stop.Read());
  out << "wavheader: Create was cancelled.\n";
  out.Flush();
  EXPECT_EQ(output.Queued(), 33);
  EXPECT_FALSE(out.Stopped());
  EXPECT_FALSE(out.Error());
}

TEST(FinishOutput, LostOutputIsAFailureWithTheSystemsReason) {
  const struct {
    const char* what;
    int descriptor;
    int reason;
  } cases[] = {
      {"a full disk", ::open("/dev/full", O_WRONLY | O_CLOEXEC), ENOSPC},
      {"a descriptor opened for reading only", ::open("/dev/null", O_RDONLY | O_CLOEXEC), EBADF},
  };
  for (const auto& c : cases) {
    ASSERT_GE(c.descriptor, 0) << c.what;
    cli::FileOutput out(c.descriptor, -1);
    out << "wavheader 1.0.0\n";
    StringOutput err;
    EXPECT_EQ(cli::FinishOutput(out, err, cli::kExitSuccess), cli::kExitFailure) << c.what;
    EXPECT_EQ(err.str(), "wavheader: cannot write standard output: " + std::generic_category().message(c.reason) + "\n")
        << c.what;
    ::close(c.descriptor);
  }
  // Output that arrived leaves the run's own status.
  Pipe pipe;
  ASSERT_GE(pipe.Read(), 0);
  cli::FileOutput out(pipe.Write(), -1);
  out << "wavheader 1.0.0\n";
  StringOutput err;
  EXPECT_EQ(cli::FinishOutput(out, err, cli::kExitUsage), cli::kExitUsage);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(pipe.Queued(), 16);
}

}  // namespace
