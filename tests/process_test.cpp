// SPDX-License-Identifier: MIT
// The process-wide settings: the standard descriptors.
#include "app/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>


namespace {

// Runs `check` in a child process and gives its exit status, or -1 when it
// did not exit.
int InChild(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(check());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Process, AClosedStandardDescriptorGetsNullThatFailsLikeAClosedOne) {
  const int status = InChild([] {
    ::close(STDIN_FILENO);
    ::close(STDERR_FILENO);
    app::OpenMissingStandardDescriptors();
    // A file of the program's own gets none of the three numbers.
    const int file = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (file <= STDERR_FILENO) return 1;
    // Standard input reads nothing, and standard error takes nothing.
    char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) >= 0 || errno != EBADF) return 2;
    if (::write(STDERR_FILENO, "x", 1) >= 0 || errno != EBADF) return 3;
    // An open one stays as it was.
    if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: a file got a standard number, 2: input read, 3: error written, 4: output lost";
}

}  // namespace
