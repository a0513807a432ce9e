// SPDX-License-Identifier: MIT
#include "app/interrupts.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace app {
namespace {

// The signals to hold: those of SIGINT, SIGTERM, SIGHUP and SIGQUIT that the
// process did not inherit as ignored. A parent ignores one on purpose (nohup ignores
// SIGHUP, a script's background job SIGINT and SIGQUIT), and a signal that is
// ignored and held would still be queued and read, and stop the run.
sigset_t Holdable() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) sigaddset(&set, signal);
  }
  return set;
}

}  // namespace

Interrupts::Interrupts() : set_(Holdable()) {
  if (sigisemptyset(&set_) != 0) return;
  fd_ = ::signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) return;
  held_ = ::pthread_sigmask(SIG_BLOCK, &set_, nullptr) == 0;
}

Interrupts::~Interrupts() {
  // One that arrived after the last Caught() acts now, as it would have.
  if (held_) ::pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
  if (fd_ >= 0) ::close(fd_);
}

int Interrupts::Caught() {
  if (!held_) return caught_;
  // Every one that has arrived is taken, so that none acts once the signals
  // are let go; the first is the answer.
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (caught_ == 0) caught_ = static_cast<int>(info.ssi_signo);
  }
  return caught_;
}

void Interrupts::EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // Only a signal that cannot end the process returns here.
  std::_Exit(128 + signal);
}

}  // namespace app
