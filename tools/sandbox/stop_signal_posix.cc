/*
 * Blocked signals stay pending until sigwait takes one in ordinary thread context.
 */
#include "tools/sandbox/stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace vorlan::sandbox {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForStopSignal() {
  const sigset_t set = StopSignals();
  int received = 0;
  // A nonzero result is an error number, with no signal to report.
  while (sigwait(&set, &received) != 0) {
  }
  return received;
}

// Targets the whole process, so a waiter in another thread can take it.
void RaiseStopSignal() { ::kill(::getpid(), SIGTERM); }

}  // namespace vorlan::sandbox
