/*
 * Checks the host's file operations against real files, links and FIFOs, each test in a temporary
 * directory of its own. The tests pin the exact error text as well as the error code, and after a
 * refusal several look at the files again to see that nothing was changed. Some results depend on
 * the user running them: part of the ownership test needs root.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/posix/file_system_internal.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unblocking_fifo.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::PathExists;
using ::vorlan::test_support::ReadFile;
using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::WriteFile;

// The host's one-step rename and the fallback by a second link must agree:
// backups are named by trying names until one is free.
TEST(RenameNoReplaceTest, MovesToAFreeNameAndNeverReplaces) {
  // One way of renaming, with the name that failure messages show, so that both implementations go
  // through the same steps.
  struct Way {
    const char* name;
    std::function<Status(const std::string&, const std::string&)> rename;
  };
  const Way ways[] = {
      {"host", [](const std::string& from,
                  const std::string& to) { return HostFileSystem().RenameNoReplace(from, to); }},
      {"by link", posix::RenameByLink},
  };
  for (const Way& way : ways) {
    TempDir dir;
    const std::string from = dir.Join("from");
    const std::string to = dir.Join("to");
    WriteFile(from, "new");
    EXPECT_THAT(way.rename(from, to), IsOk()) << way.name;
    EXPECT_FALSE(PathExists(from)) << way.name;
    EXPECT_EQ(ReadFile(to), "new") << way.name;

    // The source is made again while the target still exists: the refusal must leave "newer" and
    // "new" each where they were.
    WriteFile(from, "newer");
    const Status refused = way.rename(from, to);
    EXPECT_THAT(refused, ErrorIs("rename " + from + " " + to + ": file exists")) << way.name;
    // Stops the test here if the rename succeeded, as there would be no error to read below.
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrorCode::kExists)) << way.name;
    EXPECT_EQ(ReadFile(from), "newer") << way.name;
    EXPECT_EQ(ReadFile(to), "new") << way.name;

    // With a missing source the fallback fails in link, yet its error must still say "rename" with
    // both paths.
    EXPECT_THAT(way.rename(dir.Join("absent"), dir.Join("other")),
                ErrorIs("rename " + dir.Join("absent") + " " + dir.Join("other") +
                        ": no such file or directory"))
        << way.name;
  }
}

// A hard link is a second name for the same file, so text written through one name is read through
// the other.
TEST(LinkTest, GivesTheFileASecondNameAndNeverReplaces) {
  TempDir dir;
  const std::string from = dir.Join("from");
  const std::string to = dir.Join("to");
  WriteFile(from, "old");
  ASSERT_THAT(HostFileSystem().Link(from, to), IsOk());
  WriteFile(from, "new");  // rewrites the one file in place
  EXPECT_EQ(ReadFile(to), "new");

  const Status refused = HostFileSystem().Link(from, to);
  EXPECT_THAT(refused, ErrorIs("link " + from + " " + to + ": file exists"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrorCode::kExists));
}

TEST(OpenForReadingTest, OpensRegularFilesOnlyAndNeverWaitsForAWriter) {
  TempDir dir;
  WriteFile(dir.Join("real/file"), "content");
  ASSERT_EQ(::symlink("real", dir.Join("linked").c_str()), 0);
  ASSERT_EQ(::symlink("real/file", dir.Join("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.Join("dangling").c_str()), 0);
  const vorlan::test_support::UnblockingFifo fifo(dir.Join("fifo"));
  ASSERT_TRUE(fifo.made());

  // Links before the last element are followed: the guards judge those.
  EXPECT_THAT(ReadFile(HostFileSystem(), dir.Join("real/file")), HasValue("content"));
  EXPECT_THAT(ReadFile(HostFileSystem(), dir.Join("linked/file")), HasValue("content"));
  // The two links are refused by the open itself, whether or not their target exists. The FIFO,
  // the directory and the device do open, and are refused by the type check that follows.
  for (const std::string& refused : {dir.Join("link"), dir.Join("dangling"), dir.Join("fifo"),
                                     dir.Join("real"), std::string("/dev/null")}) {
    EXPECT_THAT(HostFileSystem().OpenForReading(refused),
                ErrorIs("target is not a regular file: " + refused));
  }
  // A missing name is no link, so it must keep the plain open error and its kNotFound code, not
  // the message about regular files.
  Result<std::unique_ptr<File>> missing = HostFileSystem().OpenForReading(dir.Join("missing"));
  EXPECT_THAT(missing, ErrorIs("open " + dir.Join("missing") + ": no such file or directory"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrorCode::kNotFound));
}

TEST(FileInfoTest, TellsTheUsersFilesAndRootsApart) {
  TempDir dir;
  WriteFile(dir.Join("mine"), "");
  Result<FileInfo> mine = HostFileSystem().Lstat(dir.Join("mine"));
  ASSERT_THAT(mine, IsOk());
  EXPECT_TRUE(mine->OwnedByUser);
  // The same file counts as the system's exactly when the test runs as root.
  EXPECT_EQ(mine->OwnedBySystem, ::geteuid() == 0);

  Result<FileInfo> root = HostFileSystem().Lstat("/");
  ASSERT_THAT(root, IsOk());
  EXPECT_TRUE(root->OwnedBySystem);

  // The checks above have already run for every user; only the rest is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to somebody else";
  ASSERT_EQ(::symlink("mine", dir.Join("theirs").c_str()), 0);
  // lchown changes the link and not the file it points to. The test runs as root here, so any id
  // but 0 makes both ownership flags false.
  ASSERT_EQ(::lchown(dir.Join("theirs").c_str(), 65534, 65534), 0);
  Result<FileInfo> theirs = HostFileSystem().Lstat(dir.Join("theirs"));
  ASSERT_THAT(theirs, IsOk());
  EXPECT_EQ(theirs->Type, FileType::kSymlink);
  EXPECT_FALSE(theirs->OwnedByUser);
  EXPECT_FALSE(theirs->OwnedBySystem);
}

TEST(CreateExclusiveTest, MakesANewFileWithExactBitsAndNeverOpensAnExistingName) {
  TempDir dir;
  // This umask would cut 0770 down to 0750, so the exact bits below show that the mode was set
  // again after the open. The old umask returns before the first ASSERT, which could leave the
  // test early.
  const mode_t previous = ::umask(022);
  Result<std::unique_ptr<File>> made = HostFileSystem().CreateExclusive(dir.Join("new"), 0770);
  ::umask(previous);
  ASSERT_THAT(made, IsOk());
  ASSERT_THAT((*made)->Write("x"), IsOk());
  ASSERT_THAT((*made)->Close(), IsOk());
  Result<FileInfo> info = HostFileSystem().Lstat(dir.Join("new"));
  ASSERT_THAT(info, IsOk());
  EXPECT_EQ(info->Permissions, 0770u);

  // An open that followed this link would create "nowhere"; the check after the loop shows that it
  // did not.
  ASSERT_EQ(::symlink("nowhere", dir.Join("dangling").c_str()), 0);
  for (const std::string& taken : {dir.Join("new"), dir.Join("dangling")}) {
    Result<std::unique_ptr<File>> refused = HostFileSystem().CreateExclusive(taken, 0700);
    EXPECT_THAT(refused, ErrorIs("open " + taken + ": file exists"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrorCode::kExists));
  }
  EXPECT_FALSE(PathExists(dir.Join("nowhere")));
  EXPECT_EQ(ReadFile(dir.Join("new")), "x");
}

TEST(ResolveLinksTest, FollowsEveryLinkOnTheWay) {
  TempDir dir;
  WriteFile(dir.Join("real/file"), "");
  ASSERT_EQ(::symlink("real", dir.Join("linked").c_str()), 0);
  // Resolving this takes two steps: link leads to linked/file, and linked leads to real, which
  // ends at real/file.
  ASSERT_EQ(::symlink("linked/file", dir.Join("link").c_str()), 0);
  // The expected value is resolved too, because the temporary directory may itself lie behind a
  // link.
  Result<std::string> real = HostFileSystem().ResolveLinks(dir.Join("real/file"));
  ASSERT_THAT(real, IsOk());
  EXPECT_THAT(HostFileSystem().ResolveLinks(dir.Join("link")), HasValue(*real));
  EXPECT_THAT(HostFileSystem().ResolveLinks(dir.Join("missing")),
              ErrorIs("lstat " + dir.Join("missing") + ": no such file or directory"));
}

TEST(TempNameTest, RecognisesTheNamesCreateTempMakes) {
  TempDir dir;
  Result<std::unique_ptr<File>> temp = HostFileSystem().CreateTemp(dir.path(), ".p-");
  ASSERT_THAT(temp, IsOk());
  EXPECT_TRUE(IsTempName(paths::Base((*temp)->Name()), ".p-"));
  ASSERT_THAT((*temp)->Close(), IsOk());
  struct Case {
    const char* name;
    bool made_by_create_temp;
  };
  // Exactly six letters or digits must follow the prefix: "aZ09xY" has six, "aZ09x" five and
  // "aZ09xYz" seven. The others have a "-" among the six, text before the prefix, or another
  // prefix.
  const Case cases[] = {
      {".p-aZ09xY", true},  {".p-aZ09x", false},   {".p-aZ09xYz", false},
      {".p-aZ0-xY", false}, {"x.p-aZ09xY", false}, {".q-aZ09xY", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTempName(c.name, ".p-"), c.made_by_create_temp) << c.name;
}

}  // namespace
}  // namespace vorlan::os
