// SPDX-License-Identifier: MIT
#include "commands/interrupts.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace commands {
namespace {

sigset_t Held() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

Interrupts::Interrupts() {
  const sigset_t set = Held();
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  held_ = ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

Interrupts::~Interrupts() {
  if (held_) {
    // One that arrived after the last Caught() acts now, as it would have.
    const sigset_t set = Held();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
  if (fd_ >= 0) ::close(fd_);
}

int Interrupts::Caught() {
  if (caught_ != 0 || !held_) return caught_;
  signalfd_siginfo info{};
  if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) caught_ = static_cast<int>(info.ssi_signo);
  return caught_;
}

void Interrupts::EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // Only a signal that cannot end the process returns here.
  std::_Exit(128 + signal);
}

}  // namespace commands
