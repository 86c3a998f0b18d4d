/*
 * Starts a writer process on a target file, kills it after a random delay and inspects the
 * directory it leaves, over and over. The target carries over from one round to the next, so a
 * writer starts from whatever the last kill left, while backups and temporary files are counted
 * and removed in each round. The counters then show whether the kills landed at moments that
 * matter.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/backup_name.h"
#include "platform/testing/crash_contents.h"
#include "tests/support/temp_dir.h"

namespace vorlan::platform {
namespace {

using vorlan::testing::ListDir;
using vorlan::testing::ReadFile;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

// Kills a writer at random moments and checks after each kill that the
// target holds one whole version and that every backup is whole too.
TEST(FileStoreCrashTest, AKilledWriterLeavesWholeFilesOnly) {
  constexpr int kKills = 200;
  const std::string versions[] = {testing::CrashContent(0), testing::CrashContent(1)};
  TempDir dir;
  const std::string target = dir.Join("profile");
  // The target must exist in a known version before the first round, since a kill may come before
  // the writer has written anything.
  WriteFile(target, versions[0], 0600);

  const unsigned seed = std::random_device{}();
  // The seed repeats the delays but not the exact point a kill reaches, which also depends on
  // scheduling.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 40'000);
  int killed_mid_run = 0;
  int backups_checked = 0;
  int temp_files_seen = 0;
  int target_changes = 0;
  std::string previous = versions[0];
  for (int kill = 0; kill < kKills; ++kill) {
    std::string writer = VORLAN_CRASH_WRITER;
    char* argv[] = {writer.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, writer.c_str(), nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    // This succeeds even for a child that has already exited, because it stays a zombie until
    // waitpid; the WIFSIGNALED check below catches that case.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping the child first means it can no longer change the directory while the checks read
    // it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;
    ++killed_mid_run;

    const std::string content = ReadFile(target);
    ASSERT_TRUE(content == versions[0] || content == versions[1])
        << "kill " << kill << " left a target of " << content.size() << " bytes";
    // Only the states found after kills are compared, so a target that went from one version to
    // the other and back within a round counts as unchanged.
    if (content != previous) ++target_changes;
    previous = content;
    for (const std::string& name : ListDir(dir.path())) {
      const std::string path = dir.Join(name);
      if (name == "profile") continue;
      if (name.starts_with(".mirap-tmp-")) {
        // Only a crash leaves one; the next write never mistakes it for data.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ++temp_files_seen;
        continue;
      }
      ASSERT_TRUE(MatchBackupName(name).has_value()) << "unexpected file " << name;
      const std::string backup = ReadFile(path);
      ASSERT_TRUE(backup == versions[0] || backup == versions[1])
          << "kill " << kill << " left backup " << name << " of " << backup.size() << " bytes";
      ++backups_checked;
      ASSERT_EQ(::unlink(path.c_str()), 0);  // keeps the disk use bounded
    }
  }
  EXPECT_EQ(killed_mid_run, kKills);
  // Kills landed both inside writes and between finished ones.
  EXPECT_GT(temp_files_seen, 0);
  EXPECT_GT(target_changes, 0);
  std::printf("survived %d kills: %d target changes, %d backups and %d temporary files seen\n",
              killed_mid_run, target_changes, backups_checked, temp_files_seen);
}

}  // namespace
}  // namespace vorlan::platform
