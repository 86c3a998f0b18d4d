#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

#include "base/format.h"
#include "os/console.h"
#include "os/native_error.h"

namespace vorlan::os {
namespace {

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kRestoringSignals);

// What the signal handler needs; written before the handlers go in.
struct SavedTerminal {
  int fd = -1;
  termios mode{};
  struct sigaction previous[kSignalCount] {};
  bool handled[kSignalCount]{};
};

SavedTerminal saved;
volatile sig_atomic_t mode_changed = 0;

// Only async-signal-safe calls: put the terminal back, put the previous
// disposition back and raise the signal again, so that once this handler
// returns the signal does what it would have done without us.
extern "C" void RestoreOnSignal(int signal_number) {
  const int saved_errno = errno;
  if (mode_changed) ::tcsetattr(saved.fd, TCSANOW, &saved.mode);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kRestoringSignals[i] == signal_number)
      ::sigaction(signal_number, &saved.previous[i], nullptr);
  }
  ::raise(signal_number);
  errno = saved_errno;
}

void InstallHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    saved.handled[i] = false;
    if (::sigaction(kRestoringSignals[i], nullptr, &saved.previous[i]) != 0) continue;
    // An ignored signal stays ignored (as under nohup).
    if (saved.previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RestoreOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kRestoringSignals) sigaddset(&action.sa_mask, other);
    saved.handled[i] = ::sigaction(kRestoringSignals[i], &action, nullptr) == 0;
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (saved.handled[i]) ::sigaction(kRestoringSignals[i], &saved.previous[i], nullptr);
    saved.handled[i] = false;
  }
}

Error TerminalError(std::string_view op, int error_number) {
  return Errorf("%s: %s", op, NativeErrorOf(error_number).text);
}

class PosixTerminalMode final : public TerminalMode {
 public:
  ~PosixTerminalMode() override { std::ignore = Restore(); }

  Status Restore() override {
    if (restored_) return Ok();
    restored_ = true;
    // The terminal first: a signal arriving now restores the same mode.
    int failure = 0;
    while (::tcsetattr(saved.fd, TCSANOW, &saved.mode) != 0) {
      if (errno != EINTR) {
        failure = errno;
        break;
      }
    }
    RemoveHandlers();
    mode_changed = 0;
    if (failure != 0) return TerminalError("restore terminal mode", failure);
    return Ok();
  }

 private:
  bool restored_ = false;
};

// TCSANOW rather than TCSAFLUSH in both directions: keys typed ahead stay
// in the input queue for the next prompt.
Result<std::unique_ptr<TerminalMode>> ChangeMode(const OsFile& terminal,
                                                 const std::function<void(termios&)>& change) {
  if (mode_changed) return Error("terminal mode is already changed");
  const int fd = static_cast<int>(terminal.Handle());
  termios current{};
  if (::tcgetattr(fd, &current) != 0) return TerminalError("read terminal mode", errno);
  termios wanted = current;
  change(wanted);

  saved.fd = fd;
  saved.mode = current;
  mode_changed = 1;
  InstallHandlers();
  auto mode = std::make_unique<PosixTerminalMode>();
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0) {
    const int failure = errno;
    std::ignore = mode->Restore();
    return TerminalError("set terminal mode", failure);
  }
  return std::unique_ptr<TerminalMode>(std::move(mode));
}

}  // namespace

Result<std::unique_ptr<TerminalMode>> EnterRawMode(const OsFile& terminal) {
  return ChangeMode(terminal, [](termios& mode) {
    // Carriage returns still become line feeds, so that an Enter typed
    // ahead ends a line for the next prompt as it would in normal mode.
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  });
}

Result<std::unique_ptr<TerminalMode>> DisableEcho(const OsFile& terminal) {
  return ChangeMode(terminal, [](termios& mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_lflag |= ICANON | ISIG;
    mode.c_iflag |= ICRNL;
  });
}

}  // namespace vorlan::os
