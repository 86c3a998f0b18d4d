// A pseudo-terminal for tests that talk to a program as a person at a
// keyboard would: the program (or a forked function) gets the terminal as
// its standard streams and controlling terminal, the test types bytes and
// reads what the program draws.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::test_support {

// Keys as a terminal sends them.
namespace keys {
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlBackslash = "\x1c";
inline constexpr std::string_view kCtrlZ = "\x1a";
}  // namespace keys

// The terminal a session gets, and who runs on it.
struct PtyOptions {
  unsigned short Rows = 24;
  unsigned short Columns = 80;
  // Runs the program as a job under a small job-control shell, as from a
  // login shell: a stop (Ctrl-Z, SIGTSTP) gives the terminal to the shell,
  // which shows kJobStopped and continues the job in the foreground once a
  // line is typed. The session's status is then the job's.
  bool JobControl = false;
};

// What the job-control shell shows when its job stops.
inline constexpr std::string_view kJobStopped = "[job stopped]\r\n";

// The parts of a terminal's mode that prompts change.
struct TerminalFlags {
  tcflag_t Input = 0;
  tcflag_t Output = 0;
  tcflag_t Control = 0;
  tcflag_t Local = 0;
  std::vector<cc_t> Chars;

  static TerminalFlags Of(const termios& mode);
  friend bool operator==(const TerminalFlags&, const TerminalFlags&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TerminalFlags& flags);
};

class PtySession {
 public:
  using Duration = std::chrono::milliseconds;
  static constexpr Duration kDefaultTimeout{5000};

  // Runs `argv` (argv[0] is a path) on a new terminal in a cooked mode with
  // echo, as a shell leaves it.
  static std::unique_ptr<PtySession> Spawn(const std::vector<std::string>& argv,
                                           const PtyOptions& options = {});
  // Runs `body` in a forked child on a new terminal; its result is the exit
  // status.
  static std::unique_ptr<PtySession> Fork(const std::function<int()>& body,
                                          const PtyOptions& options = {});

  // Kills a child that is still running.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  // The mode the terminal started in.
  const TerminalFlags& InitialMode() const { return initial_; }
  // The terminal's mode now.
  TerminalFlags Mode() const;

  // Types `bytes` as a person would.
  void Type(std::string_view bytes);
  // New output up to and including `marker`; bytes after it wait for the
  // next read. Adds a test failure (and returns what came) when the marker
  // does not appear in time.
  std::string ReadUntil(std::string_view marker, Duration timeout = kDefaultTimeout);
  // Everything still to come until the child closes the terminal.
  std::string ReadToEnd(Duration timeout = kDefaultTimeout);
  // New output that arrives within `wait`, for checking that nothing does.
  std::string ReadFor(Duration wait);

  // Sends a signal to the program (the job, under job control).
  void Signal(int signal_number);
  // The child's wait status; nullopt when it has not ended in time. Under
  // job control the shell ends as its job did.
  std::optional<int> Wait(Duration timeout = kDefaultTimeout);

 private:
  PtySession(pid_t pid, pid_t program, int master, std::string slave_name, TerminalFlags initial);
  // Reads what is available within `timeout`; false at the end of output.
  bool Pump(Duration timeout);

  pid_t pid_;
  pid_t program_;
  int master_;
  std::string slave_name_;
  TerminalFlags initial_;
  std::string pending_;
  bool closed_ = false;
  std::optional<int> status_;
};

}  // namespace vorlan::test_support
