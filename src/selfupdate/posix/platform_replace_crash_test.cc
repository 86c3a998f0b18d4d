/*
 * Runs the executable swap in a separate process that ends itself before a chosen file-system
 * call, and checks what stands at the target afterwards. KillAtEachStep starts each attempt in a
 * fresh directory and moves the kill one call later, until a run finishes. The counts of old and
 * new executables seen show that kills fell on both sides of the rename.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/file_system.h"
#include "selfupdate/handoff.h"
#include "selfupdate/replacement_status.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using vorlan::testing::FileMode;
using vorlan::testing::PathExists;
using vorlan::testing::ProcessResult;
using vorlan::testing::ReadFile;
using vorlan::testing::RunProcess;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
const std::string kOld = "#!/bin/sh\necho old\n";
const std::string kNew = "#!/bin/sh\necho new\n";
// What the swapper ends with when it ends itself before a call.
constexpr int kKilledStatus = 86;

// Kills the swap before each of its file-system calls in turn, until it
// gets through; after every kill the target must hold a whole executable
// that answers "version", the old one or the new one.
void KillAtEachStep(const std::string& backups) {
  SCOPED_TRACE(backups);
  int oldSeen = 0;
  int newSeen = 0;
  for (int killAt = 1;; ++killAt) {
    // The loop has no other bound, so a swap that never finished would otherwise keep the test
    // running forever.
    ASSERT_LT(killAt, 1000) << "the swap never got through";
    TempDir dir;
    const std::string target = dir.Join("app");
    WriteFile(target, kOld, 0755);
    // The staged file starts as 0600, so finding 0755 at the target after a kill proves that the
    // permissions were carried over before the rename.
    WriteFile(dir.Join("staged"), kNew, 0600);
    WriteFile(dir.Join(replacementHelperName(kToken)), kOld, 0755);
    const ReplacementRequest req{target,
                                 dir.Join("staged"),
                                 dir.Join(replacementHelperName(kToken)),
                                 dir.Join(replacementBackupName(kToken)),
                                 dir.Join(replacementResultFileName(kToken)),
                                 std::string(kToken),
                                 std::chrono::seconds(1)};
    ASSERT_TRUE(writeReplacementStatus(os::HostFileSystem(), req.ResultPath,
                                       {"scheduled", "", std::string(kToken)}));
    std::vector<std::string> args = {std::to_string(killAt), backups};
    const std::vector<std::string> helperArgs = req.commandArgs();
    // The first element of the command is dropped; the swapper takes the kill number and the
    // backup mode ahead of the rest.
    args.insert(args.end(), helperArgs.begin() + 1, helperArgs.end());

    const ProcessResult swap = RunProcess(VORLAN_CRASH_SWAPPER, {.args = args});
    ASSERT_TRUE(PathExists(target)) << "killed before call " << killAt;
    const std::string content = ReadFile(target);
    // A swap of n calls is killed for killAt 1 to n and gets through at n + 1. Any other status
    // than kKilledStatus therefore ends the loop, and it must be 0.
    if (swap.exitStatus != kKilledStatus) {
      ASSERT_EQ(swap.exitStatus, 0) << swap.err;
      EXPECT_EQ(content, kNew);
      break;
    }
    SCOPED_TRACE("killed before call " + std::to_string(killAt));
    ASSERT_TRUE(content == kOld || content == kNew) << content;
    (content == kOld ? oldSeen : newSeen)++;
    EXPECT_EQ(FileMode(target), 0755u);
    const ProcessResult version = RunProcess(target, {.args = {"version"}});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, content == kOld ? "old\n" : "new\n");
  }
  // Kills landed before the new executable arrived and after.
  EXPECT_GT(oldSeen, 0);
  // With no kill after the rename, the checks above would never have met the new executable.
  EXPECT_GT(newSeen, 0);
  std::printf("%s: survived %d kills, %d with the old executable in place, %d with the new\n",
              backups.c_str(), oldSeen + newSeen, oldSeen, newSeen);
}

TEST(PlatformReplaceCrashTest, AKilledSwapLeavesTheOldOrTheNewExecutable) {
  // A failed ASSERT returns from KillAtEachStep only, so the second mode still runs when the first
  // one fails.
  KillAtEachStep("links");
  KillAtEachStep("copies");
}

}  // namespace
}  // namespace vorlan::selfupdate
