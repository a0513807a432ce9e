// SPDX-License-Identifier: MIT
// The process-wide settings: the standard descriptors and the signals that
// the program holds while it works.
#include "app/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include "app/interrupts.h"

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

TEST(Interrupts, HoldsWhatArrivesButLeavesASignalThatWasIgnoredIgnored) {
  const int status = InChild([] {
    std::signal(SIGHUP, SIG_IGN);
    {
      app::Interrupts interrupts;
      if (!interrupts.Holding()) return 1;
      ::raise(SIGHUP);  // as nohup's child is sent at a hangup
      if (interrupts.Caught() != 0) return 2;
      ::raise(SIGTERM);
      if (interrupts.Caught() != SIGTERM) return 3;
    }
    struct sigaction action {};
    if (::sigaction(SIGHUP, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: nothing held, 2: the ignored SIGHUP was caught, 3: SIGTERM was not, "
                          "4: SIGHUP no longer ignored";
}

}  // namespace
