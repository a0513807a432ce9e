// SPDX-License-Identifier: MIT
#pragma once

// Ctrl-C, Ctrl-\ (SIGQUIT), a closed terminal or a polite kill in the middle
// of a create would end the process with a header on disk that claims bytes
// which never came, or leave a hidden file of the run's own behind.
// While an Interrupts lives, those signals do not end the process: they wait
// for Caught() to find them, so that the copy stops at its next progress
// report and removes its incomplete output, and whoever created the
// Interrupts ends the process by the signal afterwards.

#include <csignal>

namespace app {

class Interrupts {
 public:
  /// Holds back SIGINT, SIGTERM, SIGHUP and SIGQUIT on this thread and on the threads
  /// that it starts afterwards, so it must come before any other thread. A
  /// signal that the process inherited as ignored stays ignored and is not
  /// held. Without a way to hold them (no signalfd), the signals act as
  /// before and Caught() stays 0.
  Interrupts();
  /// Lets the signals act again. One that Caught() took is gone; one that
  /// came after it acts at once.
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  /// Whether the signals are held back.
  bool Holding() const { return held_; }
  /// Readable once one of the signals has arrived, for an event loop to
  /// watch; -1 when the signals are not held.
  int Descriptor() const { return held_ ? fd_ : -1; }
  /// The first of the signals that has arrived by now, or 0. Takes every
  /// one that has arrived, so that none acts when the signals are let go.
  /// Never waits.
  int Caught();

  /// Ends the process by `signal` as its default action does, so that the
  /// shell sees that it was interrupted. Call it once the Interrupts is gone.
  [[noreturn]] static void EndBy(int signal);

 private:
  sigset_t set_;
  int fd_ = -1;
  int caught_ = 0;
  bool held_ = false;
};

}  // namespace app
