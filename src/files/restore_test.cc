/*
 * Runs restore and rollback against real files in a temporary directory, with a clock fixed at one
 * instant so that backup names can be predicted. The tests check messages and file contents, and
 * often the directory listing too, which reveals stray temporary files or unexpected backups. One
 * test injects faults into the file system to stop a restore halfway.
 */
#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/text.h"
#include "files/filestore.h"
#include "os/testing/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace vorlan::files {
namespace {

using ::testing::ElementsAre;
using vorlan::test_support::ListDir;
using vorlan::test_support::MakeLinkOrDirectory;
using vorlan::test_support::PathExists;
using vorlan::test_support::ReadFile;
using vorlan::test_support::ShownFileMode;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;
using namespace std::chrono_literals;

// The clock returns the same instant on every call, so repeated backups by one store compete for
// the same name and show how collisions are numbered.
FileStore StoreAt(std::chrono::sys_seconds instant,
                  const os::FileSystem& files = os::HostFileSystem()) {
  return FileStore(files, [instant] { return InUTC(instant); });
}

// Noon UTC on 1 May 2026, which appears as 20260501120000 in the names of self-backups.
const std::chrono::sys_seconds kNoon = std::chrono::sys_days(std::chrono::year(2026) / 5 / 1) + 12h;

TEST(FileStoreRestoreTest, IntoAMissingTargetCreatesItAndRollbackDeletesIt) {
  TempDir dir;
  const std::string backup = dir.Join("cfg/f.mirap-backup-20260101000000");
  WriteFile(backup, "saved", 0644);
  const std::string target = dir.Join("cfg/f");
  const FileStore store = StoreAt(kNoon);

  // The extra "/./" in the backup path shows that the returned state carries the cleaned path,
  // which the next comparison expects.
  Result<RestoreState> state =
      store.RestoreWithState(target, dir.path() + "/cfg/./f.mirap-backup-20260101000000");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(*state, (RestoreState{true, "", backup}));
  EXPECT_EQ(ReadFile(target), "saved");
  // The backup was written with mode 0644, but a restored file gets 0600 whatever the backup's
  // mode.
  EXPECT_EQ(vorlan::test_support::FileMode(target), ShownFileMode(0600));
  EXPECT_THAT(ListDir(dir.Join("cfg")), ElementsAre("f", "f.mirap-backup-20260101000000"));

  ASSERT_TRUE(store.RollbackCreated(target, *state));
  EXPECT_FALSE(PathExists(target));
  EXPECT_EQ(ReadFile(backup), "saved");

  // The state still says the target was created, so the second rollback passes that check and
  // fails when it looks up the deleted file.
  Status again = store.RollbackCreated(target, *state);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(),
            "lstat " + target + ": " + vorlan::test_support::NoSuchFileText());
  EXPECT_TRUE(Is(again.error(), ErrorCode::kNotFound));
}

TEST(FileStoreRestoreTest, OverAnExistingTargetKeepsASelfBackupThatUndoesIt) {
  TempDir dir;
  const std::string target = dir.Join("f");
  const std::string backup = dir.Join("f.mirap-backup-20260101000000");
  WriteFile(backup, "saved");
  WriteFile(target, "current", 0644);
  const FileStore store = StoreAt(kNoon);

  Result<RestoreState> state = store.RestoreWithState(target, backup);
  ASSERT_TRUE(state) << state.error().Message();
  // The digits come from kNoon, when the restore ran, not from the backup being restored.
  const std::string self_backup = dir.Join("f.mirap-backup-20260501120000");
  EXPECT_EQ(*state, (RestoreState{false, self_backup, backup}));
  EXPECT_EQ(ReadFile(target), "saved");
  EXPECT_EQ(vorlan::test_support::FileMode(target), ShownFileMode(0600));
  EXPECT_EQ(ReadFile(self_backup), "current");

  // The target existed before the restore, so a rollback by deletion would lose the user's file;
  // it must be refused and leave the content alone.
  Status not_created = store.RollbackCreated(target, *state);
  ASSERT_FALSE(not_created);
  EXPECT_EQ(not_created.error().Message(), "restore did not create target: " + target);
  EXPECT_EQ(ReadFile(target), "saved");

  // Undoing is an ordinary restore from the self-backup. It too overwrites an existing target, so
  // "saved" is backed up first, and since the clock has not moved that copy takes the suffix "-1".
  ASSERT_TRUE(store.Restore(target, state->BackupPath));
  EXPECT_EQ(ReadFile(target), "current");
  EXPECT_THAT(ListDir(dir.path()),
              ElementsAre("f", "f.mirap-backup-20260101000000", "f.mirap-backup-20260501120000",
                          "f.mirap-backup-20260501120000-1"));
}

TEST(FileStoreRestoreTest, RefusesBackupsThatDoNotBelongBeforeTouchingAnything) {
  TempDir dir;
  // The parent directory does not exist, so a restore that prepared directories before checking
  // the backup's name would leave "missing" behind and fail the final listing.
  const std::string target = dir.Join("missing/f");
  // In order: a backup of another file, one in another directory, a timestamp of 4 digits instead
  // of 14, and a path that looks like a backup but cleans to "missing/f", the target itself.
  const std::string cases[] = {
      dir.Join("missing/g.mirap-backup-20260101000000"),
      dir.Join("other/f.mirap-backup-20260101000000"),
      dir.Join("missing/f.mirap-backup-2026"),
      dir.Join("missing/f.mirap-backup-20260101000000/../f"),
  };
  for (const std::string& backup : cases) {
    SCOPED_TRACE(backup);
    Result<RestoreState> state = StoreAt(kNoon).RestoreWithState(target, backup);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().Message(), "invalid backup path " + text::Quote(paths::Clean(backup)) +
                                           " for target " + text::Quote(target));
  }
  EXPECT_THAT(ListDir(dir.path()), ElementsAre());
}

TEST(FileStoreRestoreTest, RefusesNonRegularBackupsAndTargets) {
  TempDir dir;
  WriteFile(dir.Join("f.mirap-backup-20260101000000"), "saved");
  // Whether this becomes a link or a directory, it is not a regular file. As a link it would lead
  // to a good backup and must still be refused.
  MakeLinkOrDirectory("f.mirap-backup-20260101000000", dir.Join("f.mirap-backup-20260101000001"));
  // The backup for this target is a regular file with a matching name, so only the target's own
  // type can cause the refusal.
  MakeLinkOrDirectory("elsewhere", dir.Join("link"));
  WriteFile(dir.Join("link.mirap-backup-20260101000000"), "saved");
  struct Case {
    std::string target;
    std::string backup;
    std::string message;
  };
  const Case cases[] = {
      {dir.Join("f"), dir.Join("f.mirap-backup-20260101000001"),
       "backup is not a regular file: " + dir.Join("f.mirap-backup-20260101000001")},
      {dir.Join("f"), dir.Join("f.mirap-backup-20260101000002"),
       "lstat " + dir.Join("f.mirap-backup-20260101000002") + ": " +
           vorlan::test_support::NoSuchFileText()},
      {dir.Join("link"), dir.Join("link.mirap-backup-20260101000000"),
       "target is not a regular file: " + dir.Join("link")},
  };
  // An equal listing afterwards proves that no refused restore created "f", a self-backup or a
  // temporary file.
  const auto before = ListDir(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    Status restored = StoreAt(kNoon).Restore(c.target, c.backup);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().Message(), c.message);
  }
  EXPECT_EQ(ListDir(dir.path()), before);
}

TEST(FileStoreRestoreTest, AFailedCopyLeavesTheTargetAndKeepsTheSelfBackup) {
  TempDir dir;
  WriteFile(dir.Join("f"), "current");
  WriteFile(dir.Join("f.mirap-backup-20260101000000"), "saved");
  // Each of these steps comes before the new content takes the target's name, so a failure in any
  // of them must leave "current" in place.
  for (os::test_support::Op op :
       {os::test_support::Op::kWrite, os::test_support::Op::kSync, os::test_support::Op::kRename}) {
    auto files = std::make_shared<os::test_support::FaultyFileSystem>();
    // The fault is tied to the restore's temporary name, so writing the self-backup still succeeds
    // and the failure falls in the replacement step.
    files->Fail(op, 0, ".mirap-tmp-restore-");
    const FileStore store = StoreAt(kNoon, *files);
    ASSERT_FALSE(store.Restore(dir.Join("f"), dir.Join("f.mirap-backup-20260101000000")));
    EXPECT_EQ(ReadFile(dir.Join("f")), "current");
  }
  // Three failed attempts at the same instant leave three self-backups: the plain name, "-1" and
  // "-2". No temporary file remains.
  EXPECT_THAT(ListDir(dir.path()),
              ElementsAre("f", "f.mirap-backup-20260101000000", "f.mirap-backup-20260501120000",
                          "f.mirap-backup-20260501120000-1", "f.mirap-backup-20260501120000-2"));
}

TEST(FileStoreRollbackTest, KeepsATargetThatChangedOrIsNoLongerAFile) {
  TempDir dir;
  const std::string target = dir.Join("f");
  WriteFile(dir.Join("f.mirap-backup-20260101000000"), "saved");
  const FileStore store = StoreAt(kNoon);
  Result<RestoreState> state =
      store.RestoreWithState(target, dir.Join("f.mirap-backup-20260101000000"));
  ASSERT_TRUE(state) << state.error().Message();

  // The new text begins with the restored bytes, so a comparison of the opening part alone would
  // miss the edit.
  WriteFile(target, "saved, then edited");
  Status rolled_back = store.RollbackCreated(target, *state);
  ASSERT_FALSE(rolled_back);
  EXPECT_EQ(rolled_back.error().Message(), "created target changed before rollback: " + target);
  EXPECT_EQ(ReadFile(target), "saved, then edited");

  ASSERT_TRUE(std::filesystem::remove(target));
  // Where this makes a link, reading through it would give the backup's own bytes and the contents
  // would match, so the type check has to refuse it before any comparison.
  MakeLinkOrDirectory("f.mirap-backup-20260101000000", target);
  rolled_back = store.RollbackCreated(target, *state);
  ASSERT_FALSE(rolled_back);
  EXPECT_EQ(rolled_back.error().Message(), "created target is not a regular file: " + target);
  EXPECT_TRUE(PathExists(target));
}

}  // namespace
}  // namespace vorlan::files
