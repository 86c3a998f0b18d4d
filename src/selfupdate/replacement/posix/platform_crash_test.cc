/*
 * Checks that a swap which ends abruptly between file-system calls leaves a working executable at
 * the target. Each round sets up a fresh directory with a target, a staged file, a helper and a
 * scheduled status, then starts a separate swapper process that is told before which call to end
 * itself. The call number rises by one per round until the swapper finishes normally.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/file_system.h"
#include "selfupdate/replacement/request.h"
#include "selfupdate/replacement/status.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate {
namespace {

using vorlan::test_support::FileMode;
using vorlan::test_support::PathExists;
using vorlan::test_support::ProcessResult;
using vorlan::test_support::ReadFile;
using vorlan::test_support::RunProcess;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
// Both scripts ignore their arguments, so asking either for "version" prints the word that tells
// which one is in place.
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
    // The loop otherwise ends only when the swapper exits with something other than 86, so this
    // bound stops a swap that never finishes.
    ASSERT_LT(killAt, 1000) << "the swap never got through";
    TempDir dir;
    const std::string target = dir.Join("app");
    WriteFile(target, kOld, 0755);
    // The staged file starts with 0600 and the target with 0755. The mode check below therefore
    // fails if the new file arrives before it has been given the old one's bits.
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
    // Skips the command word that commandArgs puts first. The swapper gets, for example, "3",
    // "links", "--target=..." and the other flags.
    args.insert(args.end(), helperArgs.begin() + 1, helperArgs.end());

    const ProcessResult swap = RunProcess(VORLAN_CRASH_SWAPPER, {.Args = args});
    ASSERT_TRUE(PathExists(target)) << "killed before call " << killAt;
    const std::string content = ReadFile(target);
    // No kill took place in this round, so the swap must have succeeded with the new content in
    // place. The round is left out of both counters.
    if (swap.ExitStatus != kKilledStatus) {
      ASSERT_EQ(swap.ExitStatus, 0) << swap.Err;
      EXPECT_EQ(content, kNew);
      break;
    }
    SCOPED_TRACE("killed before call " + std::to_string(killAt));
    ASSERT_TRUE(content == kOld || content == kNew) << content;
    (content == kOld ? oldSeen : newSeen)++;
    EXPECT_EQ(FileMode(target), 0755u);
    const ProcessResult version = RunProcess(target, {.Args = {"version"}});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out, content == kOld ? "old\n" : "new\n");
  }
  // Kills landed before the new executable arrived and after.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  std::printf("%s: survived %d kills, %d with the old executable in place, %d with the new\n",
              backups.c_str(), oldSeen + newSeen, oldSeen, newSeen);
}

TEST(PlatformReplaceCrashTest, AKilledSwapLeavesTheOldOrTheNewExecutable) {
  KillAtEachStep("links");
  KillAtEachStep("copies");
}

}  // namespace
}  // namespace vorlan::selfupdate
