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
  const ProcessResult result =
      RunProcess("/bin/sh", {.args = {"-c",
                                      "cat; pwd >&2; echo \"$ONLY\" >&2; "
                                      "head -c 100000 /dev/zero >&2; test -t 0 || exit 3"},
                             .env = {"ONLY=set"},
                             .stdinText = input,
                             .workingDirectory = dir.path()});
  EXPECT_EQ(result.out, input);
  EXPECT_EQ(result.err, dir.path() + "\nset\n" + std::string(100000, '\0'));
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_FALSE(result.timedOut);
}

TEST(RunProcessTest, HasNoControllingTerminal) {
  const ProcessResult result =
      RunProcess("/bin/sh", {.args = {"-c", "exec 3</dev/tty && echo opened"}});
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.exitStatus, 0);
}

TEST(RunProcessTest, KillsAChildThatOutlivesTheTimeout) {
  const ProcessResult result = RunProcess("/bin/sh", {.args = {"-c", "echo started; exec sleep 30"},
                                                      .timeout = std::chrono::seconds(1)});
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.out, "started\n");
  EXPECT_EQ(result.signal, 9);
  EXPECT_EQ(result.exitStatus, -1);
}

}  // namespace
}  // namespace vorlan::test_support
