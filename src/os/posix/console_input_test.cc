#include "os/console_input.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/forkpty.h"

namespace vorlan::os {
namespace {

enum class Terminal { kControlling, kNone };

// Runs `body` in a child process, either with a fresh pseudo-terminal as
// its controlling terminal and standard streams, or detached from every
// terminal; the child's exit status is the body's result (0: all good).
int RunInChild(Terminal terminal, const std::function<int()>& body) {
  int controller = -1;
  const pid_t pid = terminal == Terminal::kControlling
                        ? ::forkpty(&controller, nullptr, nullptr, nullptr)
                        : ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A forked child leads no process group, so setsid succeeds. The new session has no
    // controlling terminal, which makes opening /dev/tty fail.
    if (terminal == Terminal::kNone) ::setsid();
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Closed only once the child is gone: closing it earlier would hang up the child's terminal and
  // send it SIGHUP.
  if (controller >= 0) ::close(controller);
  // An exit status is 0 to 255, so the negative values stand apart: -1 for a failed fork, -2 for a
  // child that a signal ended.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

bool IsOpen(OsFile::NativeHandle handle) {
  // F_GETFD changes nothing and fails on a closed number.
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

// A pipe's read end as an owned file: the input of `curl ... | sh`.
struct PipeInput {
  PipeInput() {
    int ends[2];
    if (::pipe(ends) == 0) {
      ::close(ends[1]);
      file = std::make_unique<OsFile>(ends[0], OsFile::Ownership::kOwned);
    }
  }
  std::unique_ptr<OsFile> file;
};

TEST(OpenConsoleInputTest, KeepsATerminalInput) {
  EXPECT_EQ(RunInChild(Terminal::kControlling,
                       [] {
                         OsFile input(STDIN_FILENO, OsFile::Ownership::kBorrowed);
                         {
                           const ConsoleInput console = OpenConsoleInput(input);
                           if (&console.File() != &input) return 1;
                         }
                         // The console is destroyed by now, and the descriptor it borrowed must
                         // have outlived it.
                         return IsOpen(STDIN_FILENO) ? 0 : 2;
                       }),
            0);
}

TEST(OpenConsoleInputTest, ReadsThePipedInstallerAnswersFromTheTerminal) {
  EXPECT_EQ(RunInChild(Terminal::kControlling,
                       [] {
                         PipeInput pipe;
                         if (!pipe.file) return 1;
                         std::optional<ConsoleInput> console = OpenConsoleInput(*pipe.file);
                         if (&console->File() == pipe.file.get() || !console->File().IsTerminal())
                           return 2;
                         const OsFile::NativeHandle handle = console->File().Handle();
                         if (!IsOpen(handle)) return 3;
                         {
                           // The move hands over ownership: the descriptor stays open through it
                           // and closes with `taken` at the end of this block.
                           const ConsoleInput taken = std::move(*console);
                           if (!IsOpen(handle)) return 4;
                         }
                         if (IsOpen(handle)) return 5;
                         // The moved-from owner must not close a descriptor that reused the number.
                         const int reused = ::open("/dev/null", O_RDONLY);
                         console.reset();
                         // Counts only where open was given the number just freed, which is usual
                         // as it takes the lowest free one.
                         if (reused == handle && !IsOpen(reused)) return 6;
                         return IsOpen(pipe.file->Handle()) ? 0 : 7;
                       }),
            0);
}

TEST(OpenConsoleInputTest, FallsBackToThePipeWithoutATerminal) {
  EXPECT_EQ(RunInChild(Terminal::kNone,
                       [] {
                         PipeInput pipe;
                         if (!pipe.file) return 1;
                         {
                           const ConsoleInput console = OpenConsoleInput(*pipe.file);
                           if (&console.File() != pipe.file.get()) return 2;
                         }
                         return IsOpen(pipe.file->Handle()) ? 0 : 3;
                       }),
            0);
}

}  // namespace
}  // namespace vorlan::os
