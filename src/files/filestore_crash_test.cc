#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "files/backup_name.h"
#include "files/filestore.h"
#include "files/testing/crash_contents.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vorlan::files {
namespace {

using vorlan::test_support::ListDir;
using vorlan::test_support::ReadFile;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

using Clock = std::chrono::steady_clock;

// The writer rewriting `target` until it is killed; -1 when it cannot start.
pid_t StartWriter(const std::string& target, bool usage_only = false) {
  std::string writer = VORLAN_CRASH_WRITER;
  char* argv[] = {writer.data(), const_cast<char*>(target.c_str()), nullptr};
  if (usage_only) argv[1] = nullptr;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (usage_only) ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, writer.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

// How long the writer takes to start and stop again (it stops at once
// without a target).
Clock::duration WriterStartTime() {
  const Clock::time_point start = Clock::now();
  const pid_t child = StartWriter("", true);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return Clock::now() - start;
}

// How long one write of `content` over an existing file takes here.
Clock::duration WriteTime(const std::string& content) {
  TempDir dir;
  WriteFile(dir.Join("f"), content);
  const Clock::time_point start = Clock::now();
  std::ignore = FileStore(os::HostFileSystem(), Now).WriteWithBackup(dir.Join("f"), content, 0600);
  return Clock::now() - start;
}

// Kills a writer at random moments and checks after each kill that the
// target holds one whole version and that every backup is whole too.
TEST(FileStoreCrashTest, AKilledWriterLeavesWholeFilesOnly) {
  constexpr int kKills = 200;
  const std::string versions[] = {test_support::CrashContent(0), test_support::CrashContent(1)};
  TempDir dir;
  const std::string target = dir.Join("profile");
  WriteFile(target, versions[0], 0600);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Kills spread over the writer's start and a few whole writes, however
  // fast this machine (or a sanitizer build) runs them.
  const auto window = std::chrono::duration_cast<std::chrono::microseconds>(
      WriterStartTime() + 3 * WriteTime(versions[1]));
  std::uniform_int_distribution<std::int64_t> delay_us(0, window.count());
  int killed_mid_run = 0;
  int backups_checked = 0;
  int temp_files_seen = 0;
  int target_changes = 0;
  std::string previous = versions[0];
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = StartWriter(target);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;
    ++killed_mid_run;

    const std::string content = ReadFile(target);
    ASSERT_TRUE(content == versions[0] || content == versions[1])
        << "kill " << kill << " left a target of " << content.size() << " bytes";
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
      ASSERT_TRUE(matchBackupName(name).has_value()) << "unexpected file " << name;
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
}  // namespace vorlan::files
