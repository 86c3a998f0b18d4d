/*
 * Runs short /bin/sh scripts through RunProcess and checks what it reports of streams,
 * environment, exit status, terminal and timeout.
 */
#include "tests/support/run_process.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vorlan::test_support {
namespace {

TEST(RunProcessTest, FeedsInputAndKeepsTheStreamsApart) {
  TempDir dir;
  // More than a pipe holds, on both streams, so a harness that drains one
  // stream at a time would hang.
  const std::string input(200000, 'x');
  // `cat` must see the end of its input before the rest runs. The final `test -t 0` fails because
  // stdin is no terminal, which gives status 3.
  const ProcessResult result =
      RunProcess("/bin/sh", {.Args = {"-c",
                                      "cat; pwd >&2; echo \"$ONLY\" >&2; "
                                      "head -c 100000 /dev/zero >&2; test -t 0 || exit 3"},
                             .Env = {"ONLY=set"},
                             .StdinText = input,
                             .WorkingDirectory = dir.path()});
  EXPECT_EQ(result.Out, input);
  // The zero bytes must survive, so the output cannot be handled as a C string.
  EXPECT_EQ(result.Err, dir.path() + "\nset\n" + std::string(100000, '\0'));
  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_FALSE(result.TimedOut);
}

TEST(RunProcessTest, HasNoControllingTerminal) {
  // Without a controlling terminal /dev/tty cannot be opened, so the echo is never reached.
  const ProcessResult result =
      RunProcess("/bin/sh", {.Args = {"-c", "exec 3</dev/tty && echo opened"}});
  EXPECT_EQ(result.Out, "");
  EXPECT_NE(result.ExitStatus, 0);
}

TEST(RunProcessTest, KillsAChildThatOutlivesTheTimeout) {
  // `exec` puts sleep in the shell's place, so the kill leaves no grandchild holding the pipes
  // open.
  const ProcessResult result = RunProcess("/bin/sh", {.Args = {"-c", "echo started; exec sleep 30"},
                                                      .Timeout = std::chrono::seconds(1)});
  EXPECT_TRUE(result.TimedOut);
  EXPECT_EQ(result.Out, "started\n");
  EXPECT_EQ(result.Signal, 9);
  EXPECT_EQ(result.ExitStatus, -1);
}

}  // namespace
}  // namespace vorlan::test_support
