/*
 * Runs the file store on real temporary directories and checks both what it returns and what it
 * leaves on disk. A fixed clock makes backup names predictable, and a file system that fails on
 * request breaks single steps of a write or removal. The groups cover plain writes, refused
 * targets, clean-up of stale temporaries, failures part-way, removal, listing and the name rules.
 * Directory listings are compared as a whole, so that a stray temporary or backup fails a test as
 * well.
 */
#include "files/filestore.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/paths.h"
#include "files/backup_name.h"
#include "files/filestore_internal.h"
#include "os/testing/faulty_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_names.h"
#include "tests/support/unblocking_fifo.h"

namespace vorlan::files {
namespace {

using ::testing::ElementsAre;
using vorlan::test_support::ListDir;
using vorlan::test_support::MakeDirectory;
using vorlan::test_support::MakeSymlink;
using vorlan::test_support::PathExists;
using vorlan::test_support::ReadFile;
using vorlan::test_support::ShownDirectoryMode;
using vorlan::test_support::ShownFileMode;
using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;
using namespace std::chrono_literals;

// 2026-03-14 09:30:05 at UTC+08:00: the stamp uses the zone's wall clock.
ZonedTime FixedTime() {
  // The sum is the UTC instant, 01:30:05; the second member, 8h, is the zone's offset. Together
  // they give the stamp 20260314093005 that the tests below spell out.
  return {std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + 1h + 30min + 5s, 8h};
}

// The clock stands still, so all backups a store makes share one stamp and differ only in their
// sequence. The store keeps a pointer to `files`, which therefore has to outlive it.
FileStore StoreAt(ZonedTime time, const os::FileSystem& files = os::HostFileSystem()) {
  return FileStore(files, [time] { return time; });
}

// For the tests that no backup name depends on.
FileStore HostStore() { return FileStore(os::HostFileSystem(), Now); }

// Keeps the order of the listing, so that ElementsAre checks the sorting as well.
std::vector<std::string> Paths(const std::vector<Backup>& backups) {
  std::vector<std::string> paths;
  for (const Backup& backup : backups) paths.push_back(backup.Path);
  return paths;
}

TEST(FileStoreWriteTest, CreatesMissingFileAndPrivateDirectories) {
  TempDir dir;
  const std::string target = dir.Join("a/b/profile");
  Result<std::string> backup = HostStore().WriteWithBackup(target, "new\n", 0600);
  ASSERT_TRUE(backup) << backup.error().Message();
  // There was no old content, hence no backup and an empty path.
  EXPECT_EQ(*backup, "");
  EXPECT_EQ(ReadFile(target), "new\n");
  EXPECT_EQ(vorlan::test_support::FileMode(target), ShownFileMode(0600));
  // Both missing levels were created by the write, and each of them gets the private mode, not
  // just the innermost.
  EXPECT_EQ(vorlan::test_support::FileMode(dir.Join("a")), ShownDirectoryMode(0700));
  EXPECT_EQ(vorlan::test_support::FileMode(dir.Join("a/b")), ShownDirectoryMode(0700));
  EXPECT_THAT(ListDir(dir.Join("a/b")), ElementsAre("profile"));
}

TEST(FileStoreWriteTest, BacksUpEachVersionAndNumbersBackupsOfOneSecond) {
  TempDir dir;
  const std::string target = dir.Join(".bashrc");
  WriteFile(target, "v0", 0644);
  const FileStore store = StoreAt(FixedTime());
  std::vector<std::string> made;
  // Each write saves what the one before it left: v0 goes to the plain stamp, v1 to \"-1\", v2 to
  // \"-2\", and v3 stays in the target.
  for (const char* content : {"v1", "v2", "v3"}) {
    Result<std::string> backup = store.WriteWithBackup(target, content, 0600);
    ASSERT_TRUE(backup) << backup.error().Message();
    made.push_back(*backup);
  }
  const std::string stem = target + ".mirap-backup-20260314093005";
  EXPECT_THAT(made, ElementsAre(stem, stem + "-1", stem + "-2"));
  EXPECT_EQ(ReadFile(stem), "v0");
  EXPECT_EQ(ReadFile(stem + "-1"), "v1");
  EXPECT_EQ(ReadFile(stem + "-2"), "v2");
  EXPECT_EQ(ReadFile(target), "v3");
  // The new file gets the mode asked for, not the replaced file's.
  EXPECT_EQ(vorlan::test_support::FileMode(target), ShownFileMode(0600));
  // The original was 0644. The backup keeps the mode its temporary file was created with, since
  // nothing copies the source's mode to it.
  EXPECT_EQ(vorlan::test_support::FileMode(stem), ShownFileMode(0600));

  Result<std::vector<Backup>> listed = store.ListBackups(target);
  ASSERT_TRUE(listed) << listed.error().Message();
  // All three carry the same instant, so only the sequence decides: highest first, and the name
  // without a number, which counts as 0, last.
  EXPECT_THAT(Paths(*listed), ElementsAre(stem + "-2", stem + "-1", stem));
  // The digits are read back as they stand, as UTC.
  EXPECT_EQ((*listed)[0].CreatedAt,
            InUTC(std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + 9h + 30min + 5s));
}

TEST(FileStoreWriteTest, WriteOfAPathWithDotsIsCleanedFirst) {
  TempDir dir;
  WriteFile(dir.Join("f"), "old");
  Result<std::string> backup =
      StoreAt(FixedTime()).WriteWithBackup(dir.path() + "/x/../f", "new", 0600);
  ASSERT_TRUE(backup) << backup.error().Message();
  EXPECT_EQ(*backup, dir.Join("f.mirap-backup-20260314093005"));
  // Cleaning turns \"x/../f\" into \"f\" before directories are created; done the other way round,
  // an empty \"x\" would be left behind.
  EXPECT_FALSE(PathExists(dir.Join("x")));
}

// A directory tree in which every refusal case has its own entry: the
// kinds of file this host has besides regular ones. Its links are somebody
// else's, as the links a test makes as root are root's, which the guards
// accept above a target.
class RefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.Join("real/file"), "user bytes");
    MakeDirectory(dir_.Join("real/subdir"));
    // A directory can be made on any host, so the list is never empty and the loops over it check
    // at least one refusal.
    refused_ = {"real/subdir"};
    if (vorlan::test_support::HostMakesSymlinks()) {
      ASSERT_TRUE(MakeSymlink("file", dir_.Join("real/link")));
      ASSERT_TRUE(MakeSymlink("real", dir_.Join("linked")));
      files_.ReportOwner(dir_.Join("real/link"), false, false);
      files_.ReportOwner(dir_.Join("linked"), false, false);
      refused_.push_back("real/link");
    }
    if (vorlan::test_support::HostHasFifos()) {
      fifo_ = std::make_unique<vorlan::test_support::UnblockingFifo>(dir_.Join("real/fifo"));
      ASSERT_TRUE(fifo_->made());
      refused_.push_back("real/fifo");
    }
  }

  std::string In(std::string_view name) const { return dir_.Join(name); }

  // Declared first and so destroyed last, after the fifo that lives in it.
  TempDir dir_;
  std::vector<std::string> refused_;  // not regular files, below dir_
  // Stays null on a host without fifos.
  std::unique_ptr<vorlan::test_support::UnblockingFifo> fifo_;
  os::test_support::FaultyFileSystem files_;
};

TEST_F(RefusalTest, WritesNothingToAnUnsafeTarget) {
  struct Case {
    std::string target;
    std::string message;
  };
  // A regular file in the place of a directory: the message names the component at fault, not the
  // whole target.
  std::vector<Case> cases = {
      {In("real/file/inner"), "unsafe directory component: " + In("real/file")},
  };
  for (const std::string& name : refused_) {
    cases.push_back({In(name), "target is not a regular file: " + In(name)});
  }
  // The target's own entry is no link here, but a directory above it is. The second case adds a
  // level that does not exist yet, so the refusal has to come before that level is created.
  if (vorlan::test_support::HostMakesSymlinks()) {
    cases.push_back({In("linked/file"), "unsafe directory component: " + In("linked")});
    cases.push_back({In("linked/new/file"), "unsafe directory component: " + In("linked")});
  }
  const std::vector<std::string> before = ListDir(In("real"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Result<std::string> written =
        StoreAt(FixedTime(), files_).WriteWithBackup(c.target, "new", 0600);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().Message(), c.message);
    EXPECT_EQ(ListDir(In("real")), before);
    EXPECT_EQ(ReadFile(In("real/file")), "user bytes");
  }
  // Had \"linked/new\" been created through the link, it would have shown up here.
  EXPECT_FALSE(PathExists(In("real/new")));
}

TEST_F(RefusalTest, RemoveAndListingRefuseAllButRegularFiles) {
  const FileStore store = StoreAt(FixedTime(), files_);
  const std::vector<std::string> before = ListDir(In("real"));
  for (const std::string& name : refused_) {
    SCOPED_TRACE(name);
    Outcome<RemovalResult> removed = store.Remove(In(name));
    ASSERT_FALSE(removed.succeeded());
    EXPECT_EQ(removed.error().Message(), "target is not a regular file: " + In(name));
    // The value is read although the status is an error: Remove hands back both, and a refusal
    // must not claim a change.
    EXPECT_FALSE(removed.Value.Changed);
    Result<std::vector<Backup>> listed = store.ListBackups(In(name));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().Message(), "target is not a regular file: " + In(name));
  }
  EXPECT_EQ(ListDir(In("real")), before);
}

TEST(PathGuardTest, RefusesADirectoryOutsideItsRoot) {
  TempDir dir;
  const os::FileSystem& host = os::HostFileSystem();
  Status status = EnsurePrivateDirectoryTree(host, dir.Join("root"), dir.Join("elsewhere/x"), 0700);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message(),
            "directory " + dir.Join("elsewhere/x") + " is outside " + dir.Join("root"));
  // Neither the root nor the directory outside it may be created by a refused call.
  EXPECT_THAT(ListDir(dir.path()), ElementsAre());

  // The path is cleaned to \"root/a/b\", and all three missing levels are made by one call.
  ASSERT_TRUE(EnsurePrivateDirectoryTree(host, dir.Join("root"), dir.Join("root/./a//b"), 0750));
  EXPECT_EQ(vorlan::test_support::FileMode(dir.Join("root/a/b")), ShownDirectoryMode(0750));
  // Existing levels keep their permissions.
  vorlan::test_support::SetMode(dir.Join("root/a"), 0755);
  ASSERT_TRUE(EnsurePrivateDirectoryTree(host, dir.Join("root"), dir.Join("root/a/c"), 0700));
  EXPECT_EQ(vorlan::test_support::FileMode(dir.Join("root/a")), ShownDirectoryMode(0755));
}

// Temporaries of a run killed part-way through a write.
class StaleTemporariesTest : public ::testing::Test {
 protected:
  // Builds a directory in which every entry but two breaks one condition for being cleaned up:
  // suffix length, start of the name, age, file type or owner. The suffix of a match has six
  // characters, as in \"Stale1\"; \"short\" has five and \"Long123\" seven. All get old times
  // except Fresh1, so that age alone cannot explain why the others stay.
  void SetUp() override {
    WriteFile(dir_.Join("f"), "old");
    for (const char* name :
         {".mirap-tmp-Stale1", ".mirap-tmp-restore-Stale2", ".mirap-tmp-Other1", ".mirap-tmp-short",
          ".mirap-tmp-Long123", "f.mirap-tmp-Named1", "f.mirap-backup-20260101000000"}) {
      WriteFile(dir_.Join(name), "sk-key");
      MakeOld(name);
    }
    // The name fits, but the file is new: it could belong to a run that is still at work.
    WriteFile(dir_.Join(".mirap-tmp-Fresh1"), "a run's, still writing");
    // Right name and age, but not a regular file.
    MakeDirectory(dir_.Join(".mirap-tmp-Direc1"));
    MakeOld(".mirap-tmp-Direc1");
    // What this host's file system can hold besides.
    if (vorlan::test_support::HostMakesSymlinks()) {
      ASSERT_TRUE(MakeSymlink("f", dir_.Join(".mirap-tmp-Link01")));
      MakeOld(".mirap-tmp-Link01");
      special_.push_back(".mirap-tmp-Link01");
    }
    if (vorlan::test_support::HostHasFifos()) {
      fifo_ =
          std::make_unique<vorlan::test_support::UnblockingFifo>(dir_.Join(".mirap-tmp-Fifo01"));
      ASSERT_TRUE(fifo_->made());
      MakeOld(".mirap-tmp-Fifo01");
      special_.push_back(".mirap-tmp-Fifo01");
    }
    // Tests run as root, whose files are all the user's.
    files_.ReportOwner(".mirap-tmp-Other1", false, false);
    // A perfect match in another directory: only the directory of the target is swept.
    WriteFile(elsewhere_.Join(".mirap-tmp-Stale3"), "sk-key");
    MakeOld(elsewhere_.Join(".mirap-tmp-Stale3"));
  }

  // The joined path is a std::string and so picks the overload below; a `const char*` would call
  // this one again.
  void MakeOld(const char* name) { MakeOld(dir_.Join(name)); }
  // Takes a full path, for files outside dir_ too. A day back is well past the age at which a
  // temporary counts as stale in these tests.
  static void MakeOld(const std::string& path) {
    vorlan::test_support::SetModified(
        path, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - 24h);
  }

  // Everything but the two stale temporaries and what the write added.
  std::vector<std::string> Kept() const {
    // The backup stamped 20260314093005 is not made by SetUp: it is the one that the write,
    // restore or removal under test takes of \"f\".
    std::vector<std::string> kept = {".mirap-tmp-Direc1",
                                     ".mirap-tmp-Fresh1",
                                     ".mirap-tmp-Long123",
                                     ".mirap-tmp-Other1",
                                     ".mirap-tmp-short",
                                     "f",
                                     "f.mirap-backup-20260101000000",
                                     "f.mirap-backup-20260314093005",
                                     "f.mirap-tmp-Named1"};
    kept.insert(kept.end(), special_.begin(), special_.end());
    // The special names were appended at the end and belong among the others, while the listing is
    // compared element by element.
    std::sort(kept.begin(), kept.end());
    return kept;
  }

  TempDir dir_;
  TempDir elsewhere_;
  std::unique_ptr<vorlan::test_support::UnblockingFifo> fifo_;
  std::vector<std::string> special_;
  os::test_support::FaultyFileSystem files_;
};

TEST_F(StaleTemporariesTest, AWriteRemovesOnlyStaleTemporariesOfItsOwnNaming) {
  ASSERT_TRUE(StoreAt(FixedTime(), files_).WriteWithBackup(dir_.Join("f"), "new", 0600));
  EXPECT_EQ(ListDir(dir_.path()), Kept());
  EXPECT_EQ(ReadFile(dir_.Join(".mirap-tmp-Fresh1")), "a run's, still writing");
  EXPECT_THAT(ListDir(elsewhere_.path()), ElementsAre(".mirap-tmp-Stale3"));
}

TEST_F(StaleTemporariesTest, ARestoreRemovesThemToo) {
  ASSERT_TRUE(StoreAt(FixedTime(), files_)
                  .Restore(dir_.Join("f"), dir_.Join("f.mirap-backup-20260101000000")));
  EXPECT_EQ(ListDir(dir_.path()), Kept());
  // SetUp gives the old backup the same bytes as the temporaries, so this is the backup's content
  // and shows that the restore itself took place.
  EXPECT_EQ(ReadFile(dir_.Join("f")), "sk-key");
}

// A removal-only run (uninstall) is the one that must not leave a key.
TEST_F(StaleTemporariesTest, ARemovalRemovesThemToo) {
  ASSERT_TRUE(StoreAt(FixedTime(), files_).Remove(dir_.Join("f")).succeeded());
  std::vector<std::string> kept = Kept();
  // The target is gone as asked; the backup taken of it stays in the list.
  std::erase(kept, "f");
  EXPECT_EQ(ListDir(dir_.path()), kept);
}

TEST_F(StaleTemporariesTest, AFailedCleanUpIsNoFailureOfTheWrite) {
  // The fault is aimed at the stale temporaries, so their deletion fails while the rest of the
  // write goes through.
  files_.Fail(os::test_support::Op::kRemove, 0, ".mirap-tmp-Stale");
  ASSERT_TRUE(StoreAt(FixedTime(), files_).WriteWithBackup(dir_.Join("f"), "new", 0600));
  EXPECT_EQ(ReadFile(dir_.Join("f")), "new");
  EXPECT_TRUE(PathExists(dir_.Join(".mirap-tmp-Stale1")));

  // Here the clean-up cannot even list the directory. The write itself needs no listing and must
  // still succeed.
  os::test_support::FaultyFileSystem unlistable;
  unlistable.Fail(os::test_support::Op::kReadDir);
  ASSERT_TRUE(StoreAt(FixedTime(), unlistable).WriteWithBackup(dir_.Join("f"), "newer", 0600));
  EXPECT_EQ(ReadFile(dir_.Join("f")), "newer");
  EXPECT_TRUE(PathExists(dir_.Join(".mirap-tmp-Stale1")));
}

// One failing step and the message it has to produce. The message is compared whole, so that both
// the operation and the path it names are pinned.
struct FaultCase {
  const char* name;
  os::test_support::Op op;
  // Counted from 1. A write over an existing file does several steps twice: the first kWrite,
  // kSync, kClose or kCreateTemp belongs to the backup copy, the second to the new data.
  int nth;
  std::string message;  // the whole message, as MaskTempNames gives it
};

// Every failure part-way through a write of an existing file: the target
// keeps its bytes, and neither the backup nor a temporary file stays.
TEST(FileStoreWriteTest, FailurePartWayLeavesOnlyTheUntouchedTarget) {
  using os::test_support::Op;
  const std::string f = paths::Join("DIR", "f");
  const std::string temp = paths::Join("DIR", ".mirap-tmp-*");
  // In the order in which a write gets to them. kChmod is 1 because the backup copy never has its
  // mode set, and kRename is 1 because the backup is published with kRenameNoReplace instead.
  const FaultCase cases[] = {
      {"backup copy fails to read", Op::kRead, 1, "read " + f + ": input/output error"},
      {"backup copy fails to write", Op::kWrite, 1, "write " + temp + ": no space left on device"},
      {"backup copy fails to flush", Op::kSync, 1, "sync " + temp + ": input/output error"},
      {"backup copy fails to close", Op::kClose, 1, "close " + temp + ": input/output error"},
      {"backup name cannot be made", Op::kRenameNoReplace, 1,
       "link " + temp + " " + f + ".mirap-backup-20260314093005: input/output error"},
      {"temporary file cannot be made", Op::kCreateTemp, 2,
       "open " + temp + ": input/output error"},
      {"mode cannot be set", Op::kChmod, 1, "chmod " + temp + ": input/output error"},
      {"data write fails", Op::kWrite, 2, "write " + temp + ": no space left on device"},
      {"data flush fails", Op::kSync, 2, "sync " + temp + ": input/output error"},
      {"data close fails", Op::kClose, 2, "close " + temp + ": input/output error"},
      {"rename fails", Op::kRename, 1, "rename " + temp + " " + f + ": input/output error"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory and a new file system for each case, so that calls are counted from the
    // start and nothing is left over from the case before.
    TempDir dir;
    WriteFile(dir.Join("f"), "old bytes");
    auto files = std::make_shared<os::test_support::FaultyFileSystem>();
    files->Fail(c.op, c.nth);
    const FileStore store = StoreAt(FixedTime(), *files);
    Result<std::string> written = store.WriteWithBackup(dir.Join("f"), "new bytes", 0600);
    ASSERT_FALSE(written);
    // Temporary names are random and the directory differs per run; masking gives \"DIR\" and
    // \"*\" as in the table.
    EXPECT_EQ(
        vorlan::test_support::MaskTempNames(written.error().Message(), ".mirap-tmp-", dir.path()),
        c.message);
    EXPECT_EQ(ReadFile(dir.Join("f")), "old bytes");
    // In the later cases the backup had already been published, so this shows that it is taken
    // back along with the temporary file.
    EXPECT_THAT(ListDir(dir.path()), ElementsAre("f"));
  }
}

TEST(FileStoreWriteTest, AFailedDirectoryFlushAfterTheRenameIsNoFailure) {
  TempDir dir;
  WriteFile(dir.Join("f"), "old");
  auto files = std::make_shared<os::test_support::FaultyFileSystem>();
  // This step comes after the rename, when the new bytes are already in place; an error would
  // wrongly tell the caller that nothing had changed.
  files->Fail(os::test_support::Op::kSyncDirectory);
  const FileStore store = StoreAt(FixedTime(), *files);
  Result<std::string> written = store.WriteWithBackup(dir.Join("f"), "new", 0600);
  ASSERT_TRUE(written) << written.error().Message();
  EXPECT_EQ(ReadFile(dir.Join("f")), "new");
  EXPECT_EQ(ReadFile(*written), "old");
}

TEST(FileStoreWriteTest, HostErrorsComeBackUnwrapped) {
  TempDir dir;
  // Called directly, because WriteWithBackup makes no backup of a file that does not exist and
  // would never get here.
  Result<std::string> backup = backupPath(os::HostFileSystem(), dir.Join("missing"), FixedTime());
  ASSERT_FALSE(backup);
  EXPECT_EQ(backup.error().Message(),
            "open " + dir.Join("missing") + ": " + vorlan::test_support::NoSuchFileText());
  // The code has to survive as well as the text, since callers decide by it, as ListBackups does
  // for a missing directory.
  EXPECT_TRUE(Is(backup.error(), ErrorCode::kNotFound));
}

TEST(FileStoreRemoveTest, BacksUpThenDeletesAndIgnoresAMissingFile) {
  TempDir dir;
  const FileStore store = StoreAt(FixedTime());
  // The \"/./\" shows that the result carries the cleaned path and not the one passed in.
  Outcome<RemovalResult> missing = store.Remove(dir.path() + "/./gone");
  ASSERT_TRUE(missing.succeeded());
  EXPECT_EQ(missing.Value, (RemovalResult{dir.Join("gone"), false, false, ""}));

  WriteFile(dir.Join("f"), "content");
  Outcome<RemovalResult> removed = store.Remove(dir.Join("f"));
  ASSERT_TRUE(removed.succeeded()) << removed.error().Message();
  const std::string backup = dir.Join("f.mirap-backup-20260314093005");
  EXPECT_EQ(removed.Value, (RemovalResult{dir.Join("f"), true, true, backup}));
  EXPECT_THAT(ListDir(dir.path()), ElementsAre("f.mirap-backup-20260314093005"));
  EXPECT_EQ(ReadFile(backup), "content");
}

TEST(FileStoreRemoveTest, AFailedDeletionKeepsTheBackupAndReportsNoChange) {
  TempDir dir;
  WriteFile(dir.Join("f"), "content");
  auto files = std::make_shared<os::test_support::FaultyFileSystem>();
  // Limited to the target, so the backup is complete by the time the deletion fails.
  files->Fail(os::test_support::Op::kRemove, 0, dir.Join("f"));
  const FileStore store = StoreAt(FixedTime(), *files);
  Outcome<RemovalResult> removed = store.Remove(dir.Join("f"));
  ASSERT_FALSE(removed.succeeded());
  EXPECT_EQ(removed.error().Message(), "remove " + dir.Join("f") + ": input/output error");
  // The path of the backup stays empty although the next line finds the file: the result speaks
  // only of a completed removal.
  EXPECT_EQ(removed.Value, (RemovalResult{dir.Join("f"), false, false, ""}));
  EXPECT_THAT(ListDir(dir.path()), ElementsAre("f", "f.mirap-backup-20260314093005"));
}

TEST(ListBackupsTest, ListsOnlyRegularBackupsOfTheTarget) {
  TempDir dir;
  const std::string t = dir.Join("config.toml");
  // Two sequences that sort differently as text and as numbers, and a later date without any
  // sequence.
  WriteFile(t + ".mirap-backup-20250101000000", "a");
  WriteFile(t + ".mirap-backup-20250101000000-10", "b");
  WriteFile(t + ".mirap-backup-20250101000000-9", "c");
  WriteFile(t + ".mirap-backup-20250601120000", "d");
  // A month 13 is no date: the file's modification time stands in.
  const std::string bad_date = t + ".mirap-backup-20251301000000";
  // The time set below lies after all the valid stamps, so a working fallback puts this file
  // first; without one it would be missing or out of place.
  WriteFile(bad_date, "e");
  vorlan::test_support::SetModified(bad_date,
                                    std::chrono::sys_seconds(1'900'000'000s));  // 2030-03-17
  // Names to ignore.
  WriteFile(t + ".mirap-backup-2025010100000", "short");
  WriteFile(t + ".mirap-backup-202501010000001", "long");
  WriteFile(t + ".mirap-backup-20250101000000-", "dash");
  WriteFile(t + ".mirap-backup-20250101000000-x", "letter");
  WriteFile(t + ".mirap-backup-20250101000000.bak", "extension");
  WriteFile(dir.Join("other.toml.mirap-backup-20250101000000"), "other file");
  // Contains the target's whole name, but not at the start, so a search anywhere in the name would
  // wrongly accept it.
  WriteFile(dir.Join("xconfig.toml.mirap-backup-20250101000000"), "longer name");
  // The directory and the link below have flawless names and are left out for their type alone.
  MakeDirectory(t + ".mirap-backup-20250101000001");
  if (vorlan::test_support::HostMakesSymlinks()) {
    ASSERT_TRUE(
        MakeSymlink("config.toml.mirap-backup-20250101000000", t + ".mirap-backup-20250101000002"));
  }

  Result<std::vector<Backup>> listed = HostStore().ListBackups(t);  // the target itself is gone
  ASSERT_TRUE(listed) << listed.error().Message();
  // By instant first: 2030 from the modification time, then June 2025, then the three of January
  // by sequence 10, 9 and 0.
  EXPECT_THAT(Paths(*listed), ElementsAre(bad_date, t + ".mirap-backup-20250601120000",
                                          t + ".mirap-backup-20250101000000-10",
                                          t + ".mirap-backup-20250101000000-9",
                                          t + ".mirap-backup-20250101000000"));
  EXPECT_EQ((*listed)[0].CreatedAt.Instant, std::chrono::sys_seconds(1'900'000'000s));
}

TEST(ListBackupsTest, AMissingDirectoryHasNoBackupsAndOtherErrorsAreReturned) {
  TempDir dir;
  // The parent directory is missing too. That means there are no backups, not that the listing
  // failed.
  Result<std::vector<Backup>> listed = HostStore().ListBackups(dir.Join("none/f"));
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_TRUE(listed->empty());

  auto files = std::make_shared<os::test_support::FaultyFileSystem>();
  files->Fail(os::test_support::Op::kReadDir);
  const FileStore store(*files, Now);
  // The target does not exist, which is no error, so the call gets as far as reading the directory
  // and fails there.
  listed = store.ListBackups(dir.Join("f"));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().Message(), "open " + dir.path() + ": input/output error");
}

TEST(BackupNameTest, RecognisesBackupsOfATarget) {
  struct Case {
    std::string target;
    std::string candidate;
    bool managed;
    std::int64_t sequence;
  };
  // Paths are cleaned before they are compared, and letter case counts. Twenty nines do not fit 64
  // bits: the name is still a backup, but its sequence reads as 0. In the last case the marker
  // occurs twice; the start of the name ties it to the target and the end supplies stamp and
  // sequence, so the text between them does not matter.
  const Case cases[] = {
      {"/h/.bashrc", "/h/.bashrc.mirap-backup-20260314093005", true, 0},
      {"/h/.bashrc", "/h/./.bashrc.mirap-backup-20260314093005-1", true, 1},
      {"/h/x/../.bashrc", "/h/.bashrc.mirap-backup-20260314093005-12", true, 12},
      {"/h/.bashrc", "/other/.bashrc.mirap-backup-20260314093005", false, 0},
      {"/h/.bashrc", "/h/.zshrc.mirap-backup-20260314093005", false, 0},
      {"/h/.bashrc", "/h/.bashrc.mirap-backup-2026031409300", false, 0},
      {"/h/.bashrc", "/h/.bashrc.mirap-backup-", false, 0},
      {"/h/.bashrc", "/h/.BASHRC.mirap-backup-20260314093005", false, 0},
      {"/h/.bashrc", "/h/.bashrc.mirap-backup-20260314093005-99999999999999999999", true, 0},
      {"/h/.bashrc", "/h/.bashrc.mirap-backup-x.mirap-backup-20260314093005-3", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(IsManagedBackup(c.target, c.candidate), c.managed);
    // The sequence is read from the name alone, whether or not the candidate belongs to the
    // target.
    EXPECT_EQ(backupSequence(c.candidate), c.sequence);
  }
}

}  // namespace
}  // namespace vorlan::files
