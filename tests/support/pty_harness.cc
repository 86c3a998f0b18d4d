/*
 * Runs a program on the slave side of a new pseudo-terminal while the test holds the master side.
 * Fork makes the terminal and the child, and Spawn is Fork with an exec as its body. Output takes
 * one path: Pump appends it to pending_, and the Read methods cut their results from there. Wait
 * pumps too, so what it drains stays readable afterwards. closed_ records that the terminal has
 * ended, and status_ that the child has been reaped, after which its process id must no longer be
 * used.
 */
#include "tests/support/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "tests/support/forkpty.h"

namespace vorlan::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// What a login shell typically leaves: canonical input with echo and
// signals, carriage returns read as line feeds, line feeds written as CRLF.
termios CookedMode() {
  termios mode{};
  mode.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
  mode.c_oflag = OPOST | ONLCR;
  mode.c_cflag = CS8 | CREAD | HUPCL;
  mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  // 3, 28 and 26 are the bytes of keys::kCtrlC, kCtrlBackslash and kCtrlZ. While ISIG is on,
  // typing them raises SIGINT, SIGQUIT and SIGTSTP instead of reaching the program as input.
  mode.c_cc[VINTR] = 3;
  mode.c_cc[VQUIT] = 28;
  mode.c_cc[VERASE] = 127;
  mode.c_cc[VKILL] = 21;
  mode.c_cc[VEOF] = 4;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VSUSP] = 26;
  cfsetispeed(&mode, B38400);
  cfsetospeed(&mode, B38400);
  return mode;
}

// Stops at 0 because poll takes a negative timeout as "wait forever". A fraction of a millisecond
// also gives 0, which makes poll return at once.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Keeps escape sequences in a failure message from acting on the terminal that shows it: the ESC
// byte of keys::kUp comes out as the four characters \x1b. Backslashes are doubled so that such
// text in the output can be told from an escape. Bytes from 128 up pass unchanged, which leaves
// UTF-8 readable.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 32 || byte == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// A login shell's job control cut down to one job: the job gets a process
// group of its own and the terminal; when it stops, the shell takes the
// terminal back, says so and continues the job once a line is typed. Its
// own status mirrors the job's. `report` gets the job's process id.
[[noreturn]] void RunJobShell(const std::function<int()>& body, int report) {
  // The shell calls tcsetpgrp while its own group is in the background, which raises SIGTTOU.
  // Unless that is ignored, the shell would stop itself.
  constexpr int kJobSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
  for (const int signal_number : kJobSignals) ::signal(signal_number, SIG_IGN);
  const pid_t job = ::fork();
  if (job < 0) ::_exit(125);
  // Parent and child both set the job's group and hand it the terminal, so the result does not
  // depend on which of them runs first after the fork.
  if (job == 0) {
    ::close(report);
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    // Ignored signals stay ignored across fork and exec, so without this Ctrl-Z could not stop the
    // program. It follows tcsetpgrp, which the job may call from the background.
    for (const int signal_number : kJobSignals) ::signal(signal_number, SIG_DFL);
    ::_exit(body());
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  // PtySession::Fork waits in a read for this id.
  std::ignore = ::write(report, &job, sizeof job);
  ::close(report);
  while (true) {
    int status = 0;
    // WUNTRACED makes waitpid return when the job stops, not just when it ends.
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(125);
    }
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      // ONLCR turns the line feed into CRLF, which is why kJobStopped ends in "\r\n".
      const std::string_view notice = "[job stopped]\n";
      std::ignore = ::write(STDOUT_FILENO, notice.data(), notice.size());
      // One byte at a time, so that nothing typed after the line feed is taken from the job. The
      // job gets the terminal back before SIGCONT, or it would resume in the background.
      char byte = 0;
      while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
      }
      ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
      continue;
    }
    // Dying of the same signal lets the session's waiter see the job's own WTERMSIG. The default
    // action is restored first so that the signal does end the shell.
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }
}

}  // namespace

TerminalFlags TerminalFlags::Of(const termios& mode) {
  return {mode.c_iflag, mode.c_oflag, mode.c_cflag, mode.c_lflag,
          std::vector<cc_t>(std::begin(mode.c_cc), std::end(mode.c_cc))};
}

std::ostream& operator<<(std::ostream& out, const TerminalFlags& flags) {
  out << std::hex << "{iflag=0x" << flags.Input << " oflag=0x" << flags.Output << " cflag=0x"
      << flags.Control << " lflag=0x" << flags.Local << " cc=";
  // cc_t is a character type and would print as a raw character without the cast. Hex is still on,
  // so 127 shows as 7f.
  for (const cc_t c : flags.Chars) out << static_cast<int>(c) << ",";
  return out << std::dec << "}";
}

std::unique_ptr<PtySession> PtySession::Fork(const std::function<int()>& body,
                                             const PtyOptions& options) {
  termios mode = CookedMode();
  winsize size{options.Rows, options.Columns, 0, 0};
  int report[2] = {-1, -1};
  if (options.JobControl && ::pipe(report) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return nullptr;
  }
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &mode, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return nullptr;
  }
  // The child leaves through _exit, so exit handlers and unflushed stdio buffers copied from the
  // test process do not run or get written twice.
  if (pid == 0) {
    // A program that dies of SIGQUIT leaves no core file behind.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.JobControl) {
      ::close(report[0]);
      RunJobShell(body, report[1]);
    }
    ::_exit(body());
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  // Without job control the child is itself the program. With it, pid is the shell, and the job's
  // id has to come through the pipe.
  pid_t program = pid;
  if (options.JobControl) {
    ::close(report[1]);
    pid_t job = 0;
    // The parent's write end is closed by now, so if the shell ends without reporting, the read
    // returns 0 instead of hanging and program stays the shell.
    if (::read(report[0], &job, sizeof job) == sizeof job) program = job;
    ::close(report[0]);
  }
  // ptsname returns a static buffer, so the name is copied right away. Mode opens the slave by it
  // later.
  const char* name = ::ptsname(master);
  return std::unique_ptr<PtySession>(
      new PtySession(pid, program, master, name != nullptr ? name : "", TerminalFlags::Of(mode)));
}

std::unique_ptr<PtySession> PtySession::Spawn(const std::vector<std::string>& argv,
                                              const PtyOptions& options) {
  return Fork(
      [&argv] {
        // execv needs a null-terminated array of mutable pointers. They point into argv's strings,
        // which outlive the call because Fork runs the body before it returns in the parent.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        // Reached when execv fails; 127 is the status shells give for a command that was not
        // found.
        return 127;
      },
      options);
}

PtySession::PtySession(pid_t pid, pid_t program, int master, std::string slave_name,
                       TerminalFlags initial)
    : pid_(pid),
      program_(program),
      master_(master),
      slave_name_(std::move(slave_name)),
      initial_(std::move(initial)) {}

PtySession::~PtySession() {
  // Once Wait has reaped the child, its id may belong to another process, so nothing is killed
  // then.
  if (!status_) {
    // Killing the shell alone would leave the job running.
    if (program_ != pid_) ::kill(program_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ::close(master_);
}

TerminalFlags PtySession::Mode() const {
  // The slave side holds the mode the program set.
  const int slave = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (slave < 0 || ::tcgetattr(slave, &mode) != 0) {
    ADD_FAILURE() << "read terminal mode of " << slave_name_ << ": " << std::strerror(errno);
  }
  if (slave >= 0) ::close(slave);
  return TerminalFlags::Of(mode);
}

// A write may take part of the bytes: if 5 of 8 are accepted, the next pass sends the remaining 3.
void PtySession::Type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "type: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Does one poll and at most one read. True means that the output has not ended, not that bytes
// came: a timeout or an interrupted call also gives true, so callers keep their own deadline.
bool PtySession::Pump(Duration timeout) {
  if (closed_) return false;
  pollfd fd{master_, POLLIN, 0};
  const int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t count = ::read(master_, buffer, sizeof buffer);
  // Linux reports the closed slave side as EIO.
  if (count <= 0) {
    if (count < 0 && errno == EINTR) return true;
    closed_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(count));
  return true;
}

// Searches what is already pending before it waits. With "abcOKde" pending and the marker "OK", it
// returns "abcOK" and leaves "de" for the next read.
std::string PtySession::ReadUntil(std::string_view marker, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (const std::size_t at = pending_.find(marker); at != std::string::npos) {
      std::string head = pending_.substr(0, at + marker.size());
      pending_.erase(0, at + marker.size());
      return head;
    }
    // The deadline is checked after the search, so bytes from the last Pump are still looked at.
    if (Clock::now() >= deadline || !Pump(Duration(RemainingMs(deadline)))) break;
  }
  ADD_FAILURE() << "the terminal never showed \"" << Printable(marker) << "\"; it showed \""
                << Printable(pending_) << "\"";
  return std::exchange(pending_, {});
}

std::string PtySession::ReadToEnd(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline && Pump(Duration(RemainingMs(deadline)))) {
  }
  if (!closed_) ADD_FAILURE() << "the program kept the terminal open";
  return std::exchange(pending_, {});
}

// Takes the full `wait` unless the terminal closes first, so a check for silence costs that much
// time.
std::string PtySession::ReadFor(Duration wait) {
  const auto deadline = Clock::now() + wait;
  while (Clock::now() < deadline && Pump(Duration(RemainingMs(deadline)))) {
  }
  return std::exchange(pending_, {});
}

// Reaches the one process, whereas a typed Ctrl-C goes to the terminal's whole foreground group.
void PtySession::Signal(int signal_number) { ::kill(program_, signal_number); }

// Returns the raw waitpid status, to be read with WIFEXITED and the like. It is kept in status_,
// so later calls answer at once.
std::optional<int> PtySession::Wait(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    // Comes after waitpid, so that even a zero timeout looks once.
    if (Clock::now() >= deadline) break;
    // Keep draining so that a child blocked on output can finish.
    Pump(Duration(10));
  }
  return status_;
}

}  // namespace vorlan::test_support
