#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "os/console.h"
#include "tests/support/matchers.h"
#include "tests/support/pty_harness.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::PtySession;
using ::vorlan::test_support::TerminalFlags;
namespace keys = ::vorlan::test_support::keys;

void Say(std::string_view text) { std::ignore = OsFile::Stdout().Write(text); }

// The bytes `count` reads return, escaped so that the test can see them.
void EchoBytes(int count) {
  std::string seen;
  char byte;
  // One byte per read, so that nothing past `count` is taken from the queue; the end of input or
  // an error ends the loop early.
  for (int i = 0; i < count && ::read(STDIN_FILENO, &byte, 1) == 1; ++i) {
    seen += "<" + std::to_string(static_cast<unsigned char>(byte)) + ">";
  }
  Say("got " + seen + "\n");
}

bool HasDefaultHandler(int signal_number) {
  struct sigaction action {};
  ::sigaction(signal_number, nullptr, &action);
  return action.sa_handler == SIG_DFL;
}

TEST(ConsoleTest, RawModeDeliversKeysAsBytesAndRestores) {
  auto session = PtySession::Fork([] {
    auto raw = EnterRawMode(OsFile::Stdin());
    if (!raw) return 2;
    if (auto nested = DisableEcho(OsFile::Stdin());
        nested || nested.error().Message() != "terminal mode is already changed") {
      return 3;
    }
    Say("ready\n");
    EchoBytes(6);
    if (!(*raw)->Restore()) return 4;
    if (!HasDefaultHandler(SIGINT) || !HasDefaultHandler(SIGTERM)) return 5;
    Say("restored\n");
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) == 1 ? 0 : 6;
  });
  ASSERT_NE(session, nullptr);
  session->ReadUntil("ready\r\n");
  const TerminalFlags raw = session->Mode();
  EXPECT_EQ(raw.Local & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_NE(raw.Output & OPOST, 0u);
  EXPECT_EQ(raw.Chars[VMIN], 1);

  // No Enter needed, nothing echoed, Ctrl-C and the arrow arrive as bytes.
  session->Type("a\x03\x1b[A\r");
  EXPECT_EQ(session->ReadUntil("restored\r\n"), "got <97><3><27><91><65><10>\r\nrestored\r\n");
  EXPECT_EQ(session->Mode(), session->InitialMode());
  session->Type("x\n");
  const auto status = session->Wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(ConsoleTest, NoEchoReadsLinesSilently) {
  auto session = PtySession::Fork([] {
    auto quiet = DisableEcho(OsFile::Stdin());
    if (!quiet) return 2;
    Say("ready\n");
    char line[64];
    const ssize_t count = ::read(STDIN_FILENO, line, sizeof line);
    std::ignore = (*quiet)->Restore();
    Say("line " + std::to_string(count) + "\n");
    return 0;
  });
  ASSERT_NE(session, nullptr);
  session->ReadUntil("ready\r\n");
  const TerminalFlags quiet = session->Mode();
  EXPECT_EQ(quiet.Local & ECHO, 0u);
  EXPECT_NE(quiet.Local & (ICANON | ISIG), 0u);
  session->Type("s3cret\r");
  EXPECT_EQ(session->ReadToEnd(), "line 7\r\n");
  ASSERT_TRUE(session->Wait().has_value());
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

// A signal that ends the program while the mode is changed still leaves the
// terminal as it was, and the program still dies of that signal.
TEST(ConsoleTest, EndingSignalsRestoreTheMode) {
  struct Case {
    bool raw;
    int signal_number;
    std::string_view key;  // typed on the terminal; none: the signal is sent
  };
  // Raw mode turns ISIG off, so Ctrl-C would be a plain byte and those rows send the signal. With
  // only the echo off, the terminal itself turns the keys into signals.
  const Case cases[] = {
      {true, SIGTERM, ""},  {true, SIGINT, ""},
      {true, SIGHUP, ""},   {true, SIGQUIT, ""},
      {false, SIGTERM, ""}, {false, SIGINT, keys::kCtrlC},
      {false, SIGQUIT, ""}, {false, SIGQUIT, keys::kCtrlBackslash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "raw=" << c.raw << " signal=" << c.signal_number
                                      << " typed=" << !c.key.empty());
    auto session = PtySession::Fork([raw = c.raw] {
      auto mode = raw ? EnterRawMode(OsFile::Stdin()) : DisableEcho(OsFile::Stdin());
      if (!mode) return 2;
      Say("ready\n");
      while (true) ::pause();
    });
    ASSERT_NE(session, nullptr);
    session->ReadUntil("ready\r\n");
    EXPECT_NE(session->Mode(), session->InitialMode());
    if (c.key.empty()) {
      session->Signal(c.signal_number);
    } else {
      session->Type(c.key);
    }
    const auto status = session->Wait();
    ASSERT_TRUE(status.has_value());
    // WIFSIGNALED holds only because the handler puts the previous disposition back and raises the
    // signal again; a handler that called exit would show an ordinary exit status.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number) << *status;
    EXPECT_EQ(session->Mode(), session->InitialMode());
  }
}

// Waits for input twice and says what woke each wait.
int WaitTwice(bool raw) {
  auto mode = raw ? EnterRawMode(OsFile::Stdin()) : DisableEcho(OsFile::Stdin());
  if (!mode) return 2;
  Say("ready\n");
  // Neither wait reads anything, so bytes left in the queue wake the next wait as well.
  for (int i = 0; i < 2; ++i) {
    auto wake = (*mode)->WaitForInput();
    if (!wake) return 3;
    Say(*wake == TerminalWake::kResumed ? "resumed\n" : "input\n");
  }
  return 0;
}

// A stop hands the terminal back to the shell as it was; the continue sets
// the changed mode again and wakes a wait for input.
TEST(ConsoleTest, AStopGivesTheTerminalBackUntilTheContinue) {
  struct Case {
    bool raw;
    std::string_view key;  // typed to stop; none: SIGTSTP is sent (raw mode reads Ctrl-Z)
  };
  const Case cases[] = {{true, ""}, {false, keys::kCtrlZ}, {false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "raw=" << c.raw << " typed=" << !c.key.empty());
    auto session = PtySession::Fork([raw = c.raw] { return WaitTwice(raw); }, {.JobControl = true});
    ASSERT_NE(session, nullptr);
    session->ReadUntil("ready\r\n");
    const TerminalFlags changed = session->Mode();
    EXPECT_NE(changed, session->InitialMode());
    if (c.key.empty()) {
      session->Signal(SIGTSTP);
    } else {
      session->Type(c.key);
    }
    session->ReadUntil(::vorlan::test_support::kJobStopped);
    EXPECT_EQ(session->Mode(), session->InitialMode());
    session->Type("fg\r");
    // The shell's line is echoed: the terminal is cooked while it reads.
    EXPECT_EQ(session->ReadUntil("resumed\r\n"), "fg\r\nresumed\r\n");
    EXPECT_EQ(session->Mode(), changed);
    session->Type("x\r");
    EXPECT_EQ(session->ReadUntil("input\r\n"), "input\r\n");
    const auto status = session->Wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(session->Mode(), session->InitialMode());
  }
}

// Without a shell to come back to (an orphaned process group) the system
// does not stop the program: the mode stays and no resume is reported.
TEST(ConsoleTest, AStopThatDoesNotHappenKeepsTheMode) {
  auto session = PtySession::Fork([] { return WaitTwice(true); });
  ASSERT_NE(session, nullptr);
  session->ReadUntil("ready\r\n");
  const TerminalFlags changed = session->Mode();
  session->Signal(SIGTSTP);
  // Without a stop no SIGCONT comes, so no wake byte is written and the first wait must go on in
  // silence.
  EXPECT_EQ(session->ReadFor(std::chrono::milliseconds(200)), "");
  // The stop handler gave the terminal back before it raised the signal, and must have set the
  // changed mode again afterwards.
  EXPECT_EQ(session->Mode(), changed);
  session->Type("xy");
  EXPECT_EQ(session->ReadToEnd(), "input\r\ninput\r\n");
  const auto status = session->Wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(ConsoleTest, SizeComesFromTheTerminal) {
  auto session = PtySession::Fork(
      [] {
        const auto size = SizeOf(OsFile::Stdin());
        if (!size) return 2;
        Say(std::to_string(size->Rows) + "x" + std::to_string(size->Columns) + "\n");
        return 0;
      },
      {.Rows = 7, .Columns = 33});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ReadToEnd(), "7x33\r\n");
}

TEST(ConsoleTest, AnIgnoredSignalStaysIgnored) {
  auto session = PtySession::Fork([] {
    ::signal(SIGHUP, SIG_IGN);
    // The signal has to be ignored before this call, which looks at the disposition as it installs
    // its handlers.
    auto raw = EnterRawMode(OsFile::Stdin());
    if (!raw) return 2;
    Say("ready\n");
    char byte;
    std::ignore = ::read(STDIN_FILENO, &byte, 1);
    return 0;
  });
  ASSERT_NE(session, nullptr);
  session->ReadUntil("ready\r\n");
  session->Signal(SIGHUP);
  // No Enter follows, so the child's read returns only if raw mode is still in force after the
  // signal.
  session->Type("x");
  const auto status = session->Wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(ConsoleTest, APipeIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  OsFile read_end(fds[0], OsFile::Ownership::kOwned);
  OsFile write_end(fds[1], OsFile::Ownership::kOwned);
  // tcgetattr fails before any state is saved, so the DisableEcho below meets the same error and
  // not "terminal mode is already changed".
  EXPECT_THAT(EnterRawMode(read_end),
              ErrorIs("read terminal mode: inappropriate ioctl for device"));
  EXPECT_THAT(DisableEcho(read_end), ErrorIs("read terminal mode: inappropriate ioctl for device"));
  EXPECT_EQ(SizeOf(read_end), std::nullopt);
}

}  // namespace
}  // namespace vorlan::os
