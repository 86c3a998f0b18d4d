#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

#include "base/format.h"
#include "os/console.h"
#include "os/native_error.h"

namespace vorlan::os {
namespace {

// What each handled signal does while the mode is changed.
enum class Role {
  kEnd,     // gives the terminal back, then does what it would have done
  kStop,    // gives the terminal back for the length of the stop
  kResume,  // takes the terminal again after a stop
};

struct HandledSignal {
  int number;
  Role role;
};

constexpr HandledSignal kHandledSignals[] = {
    {SIGINT, Role::kEnd},  {SIGTERM, Role::kEnd},  {SIGHUP, Role::kEnd},
    {SIGQUIT, Role::kEnd}, {SIGTSTP, Role::kStop}, {SIGCONT, Role::kResume},
};
constexpr std::size_t kSignalCount = std::size(kHandledSignals);

// What the signal handlers need; written before the handlers go in.
struct SavedTerminal {
  int fd = -1;
  termios previous_mode{};
  termios changed_mode{};
  // The resume handler writes a byte here to wake a wait for input.
  int wake_read = -1;
  int wake_write = -1;
  struct sigaction previous[kSignalCount] {};
  bool handled[kSignalCount]{};
};

SavedTerminal saved;
volatile sig_atomic_t mode_changed = 0;

// Everything below runs in signal handlers: async-signal-safe calls only.

std::size_t IndexOf(int signal_number) {
  std::size_t i = 0;
  while (i + 1 < kSignalCount && kHandledSignals[i].number != signal_number) ++i;
  return i;
}

void SetMode(const termios& mode) {
  while (::tcsetattr(saved.fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

// Puts the previous disposition back and raises the signal again, so that
// once this handler returns the signal does what it would have done
// without us.
extern "C" void EndOnSignal(int signal_number) {
  const int saved_errno = errno;
  if (mode_changed) SetMode(saved.previous_mode);
  ::sigaction(signal_number, &saved.previous[IndexOf(signal_number)], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

// Stops under the previous disposition, with the terminal as the shell
// expects it; the resume handler runs as the program is continued.
extern "C" void StopOnSignal(int signal_number) {
  const int saved_errno = errno;
  if (mode_changed) SetMode(saved.previous_mode);
  struct sigaction ours {};
  ::sigaction(signal_number, &saved.previous[IndexOf(signal_number)], &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  ::raise(signal_number);
  // The stop itself happens here, as the raised signal is let through.
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(signal_number, &ours, nullptr);
  // Also when no stop happened (an orphaned process group is not stopped).
  if (mode_changed) SetMode(saved.changed_mode);
  errno = saved_errno;
}

extern "C" void ResumeOnSignal(int) {
  const int saved_errno = errno;
  if (mode_changed) {
    SetMode(saved.changed_mode);
    // A full pipe already holds the news.
    const char byte = 0;
    std::ignore = ::write(saved.wake_write, &byte, 1);
  }
  errno = saved_errno;
}

void DrainWakes() {
  char bytes[64];
  while (::read(saved.wake_read, bytes, sizeof bytes) > 0) {
  }
}

using Handler = void (*)(int);

Handler HandlerFor(Role role) {
  switch (role) {
    case Role::kEnd: return EndOnSignal;
    case Role::kStop: return StopOnSignal;
    case Role::kResume: return ResumeOnSignal;
  }
  return EndOnSignal;
}

void InstallHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    const HandledSignal& handled = kHandledSignals[i];
    saved.handled[i] = false;
    if (::sigaction(handled.number, nullptr, &saved.previous[i]) != 0) continue;
    // An ignored signal stays ignored (as under nohup).
    if (saved.previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = HandlerFor(handled.role);
    // The handlers do not interleave, except that a stop must let the
    // continue through.
    sigemptyset(&action.sa_mask);
    for (const HandledSignal& other : kHandledSignals) {
      if (handled.role != Role::kStop || other.role != Role::kResume) {
        sigaddset(&action.sa_mask, other.number);
      }
    }
    // A stop and continue is no reason for a system call to fail.
    if (handled.role != Role::kEnd) action.sa_flags = SA_RESTART;
    saved.handled[i] = ::sigaction(handled.number, &action, nullptr) == 0;
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (saved.handled[i]) ::sigaction(kHandledSignals[i].number, &saved.previous[i], nullptr);
    saved.handled[i] = false;
  }
}

Error TerminalError(std::string_view op, int error_number) {
  return Errorf("%s: %s", op, NativeErrorOf(error_number).Text);
}

// One pipe for the life of the process, non-blocking at both ends.
int OpenWakePipe() {
  if (saved.wake_read >= 0) return 0;
  int fds[2];
  if (::pipe(fds) != 0) return errno;
  for (const int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  saved.wake_read = fds[0];
  saved.wake_write = fds[1];
  return 0;
}

class PosixTerminalMode final : public TerminalMode {
 public:
  ~PosixTerminalMode() override { std::ignore = Restore(); }

  Status Restore() override {
    if (restored_) return Ok();
    restored_ = true;
    // The terminal first: a signal arriving now restores the same mode.
    int failure = 0;
    while (::tcsetattr(saved.fd, TCSANOW, &saved.previous_mode) != 0) {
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

  Result<TerminalWake> WaitForInput() override {
    if (restored_) return TerminalWake::kInput;
    pollfd fds[] = {{saved.fd, POLLIN, 0}, {saved.wake_read, POLLIN, 0}};
    while (true) {
      if (::poll(fds, std::size(fds), -1) < 0) {
        if (errno == EINTR) continue;
        return TerminalError("wait for terminal input", errno);
      }
      // A resume first, so that keys typed since are read by the new drawing.
      if (fds[1].revents != 0) {
        DrainWakes();
        return TerminalWake::kResumed;
      }
      // Input, the end of it or an error: the read that follows tells.
      if (fds[0].revents != 0) return TerminalWake::kInput;
    }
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
  if (const int failure = OpenWakePipe(); failure != 0) {
    return TerminalError("set terminal mode", failure);
  }
  // A resume seen while no mode was changed is old news.
  DrainWakes();

  saved.fd = fd;
  saved.previous_mode = current;
  saved.changed_mode = wanted;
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

std::optional<TerminalSize> SizeOf(const OsFile& terminal) {
  winsize size{};
  if (::ioctl(static_cast<int>(terminal.Handle()), TIOCGWINSZ, &size) != 0) return std::nullopt;
  // A terminal nobody sized (a fresh pseudo-terminal) says 0 by 0.
  if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

void StopAsSuspendKey() { ::raise(SIGTSTP); }

}  // namespace vorlan::os
