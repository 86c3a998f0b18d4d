#include "os/interrupt_removal.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vorlan::os {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);

// What the handler needs; written before it goes in.
char removal_path[PATH_MAX];
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];

std::size_t IndexOf(int signal_number) {
  std::size_t i = 0;
  while (i + 1 < kSignalCount && kEndingSignals[i] != signal_number) ++i;
  return i;
}

// Async-signal-safe calls only. The previous disposition comes back and
// the signal is raised again, so that it ends the process as it would
// have without us.
extern "C" void RemoveThenEnd(int signal_number) {
  const int saved_errno = errno;
  ::unlink(removal_path);
  ::sigaction(signal_number, &previous[IndexOf(signal_number)], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

}  // namespace

RemovalOnInterrupt::RemovalOnInterrupt(std::string_view path) {
  const std::size_t length = std::min(path.size(), sizeof removal_path - 1);
  std::memcpy(removal_path, path.data(), length);
  removal_path[length] = '\0';
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    installed[i] = false;
    if (::sigaction(kEndingSignals[i], nullptr, &previous[i]) != 0) continue;
    // An ignored signal stays ignored (as under nohup): it ends nothing.
    if (previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveThenEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    installed[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

RemovalOnInterrupt::~RemovalOnInterrupt() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (installed[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
}

}  // namespace vorlan::os
