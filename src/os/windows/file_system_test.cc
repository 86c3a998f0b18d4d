/*
 * Runs the Windows file system against real files in temporary directories, and checks its path
 * and type helpers on tables of values that need no disk. Expected errors are put together from
 * the operation, the path and the system's own sentence for a code, so no system wording is
 * spelled out here. Tests that need a symbolic link or a foreign owner first try to make one, look
 * whether it is really there, and skip where the host refuses.
 */
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/native_error.h"
#include "os/windows/file_system_internal.h"
#include "os/windows/wide.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::PathExists;
using ::vorlan::test_support::ReadFile;
using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::WriteFile;

// The object has no members of its own, so the tests can share it without affecting one another.
const FileSystem& files() { return HostFileSystem(); }

// The system's sentence for `value`, as the errors end.
std::string Reason(DWORD value) { return NativeErrorOf(value).Text; }

// A symbolic link at `link` to `target`, or false when the host makes
// none. Wine 8 makes none: CreateSymbolicLinkW reports success and creates
// nothing, and it cannot set reparse points either, so the tests of links
// run on Windows alone (with developer mode or as administrator).
bool MakeLink(const std::string& link, const std::string& target, bool directory) {
  // Without this flag a process that is not elevated is refused even in developer mode.
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Windows fixes at creation whether a link stands for a directory, even when the target does not
  // exist, so the caller has to say it.
  if (directory) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  ::CreateSymbolicLinkW(windows::Widen(link).c_str(), windows::Widen(target).c_str(), flags);
  // This reads the attributes of the link itself, so a dangling link counts as made too.
  const DWORD attributes = ::GetFileAttributesW(windows::Widen(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would run on without its link. Once the first link is made,
// a test asserts its further ones.
#define REQUIRE_LINK(link, target, directory)                                        \
  if (!MakeLink(link, target, directory)) {                                          \
    GTEST_SKIP() << "this host makes no symbolic links (wine does not, nor Windows " \
                    "without developer mode)";                                       \
  }

// Wine's ntdll exports this function and the one of Windows does not. The module is loaded in
// every process, so the handle needs no LoadLibrary.
bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Closes the file as well, so afterwards a caller may use only its name. A failed ASSERT leaves
// just this helper; the calling test is marked as failed but continues.
void Write(File& file, std::string_view data) {
  ASSERT_THAT(file.Write(data), IsOk());
  ASSERT_THAT(file.Sync(), IsOk());
  ASSERT_THAT(file.Close(), IsOk());
}

// Both ways of renaming go through the same steps and may differ only where the new name is taken.
TEST(RenameTest, ReplacesOrRefusesAnExistingNameEvenWhileTheProgramHoldsTheFile) {
  struct Way {
    const char* name;
    // The functions are virtual, so a call through this pointer still reaches the Windows
    // implementation.
    Status (FileSystem::*rename)(std::string_view, std::string_view) const;
    bool replaces;
  };
  const Way ways[] = {
      {"Rename", &FileSystem::Rename, true},
      {"RenameNoReplace", &FileSystem::RenameNoReplace, false},
  };
  for (const Way& way : ways) {
    // A fresh directory for each way, so that the first rename finds the new name free.
    TempDir dir;
    const std::string from = dir.Join("from");
    const std::string to = dir.Join("to");
    WriteFile(from, "new");
    EXPECT_THAT((files().*way.rename)(from, to), IsOk()) << way.name;
    EXPECT_FALSE(PathExists(from)) << way.name;
    EXPECT_EQ(ReadFile(to), "new") << way.name;

    // The source is open, as a backup's source or the running program is.
    WriteFile(from, "newer");
    // The handle stays open until the end of this turn. The rename can succeed meanwhile only
    // because files are opened with FILE_SHARE_DELETE, part of kShareAll.
    Result<std::unique_ptr<File>> held = files().OpenForReading(from);
    ASSERT_THAT(held, IsOk());
    const Status second = (files().*way.rename)(from, to);
    if (way.replaces) {
      EXPECT_THAT(second, IsOk()) << way.name;
      EXPECT_EQ(ReadFile(to), "newer") << way.name;
      EXPECT_FALSE(PathExists(from)) << way.name;
    } else {
      // Without MOVEFILE_REPLACE_EXISTING the move fails on the taken name, and the checks below
      // make sure that both files kept their content.
      EXPECT_THAT(second,
                  ErrorIs("rename " + from + " " + to + ": " + Reason(ERROR_ALREADY_EXISTS)));
      // EXPECT_THAT carries on after a mismatch, so this stops the test before it asks a
      // successful rename for its error.
      ASSERT_FALSE(second);
      EXPECT_TRUE(Is(second.error(), ErrorCode::kExists));
      EXPECT_EQ(ReadFile(from), "newer");
      EXPECT_EQ(ReadFile(to), "new");
    }

    // A missing source has to be told apart from a taken target, by the code as well as by the
    // text.
    const Status missing = (files().*way.rename)(dir.Join("absent"), dir.Join("other"));
    EXPECT_THAT(missing, ErrorIs("rename " + dir.Join("absent") + " " + dir.Join("other") + ": " +
                                 Reason(ERROR_FILE_NOT_FOUND)))
        << way.name;
    ASSERT_FALSE(missing);
    EXPECT_TRUE(Is(missing.error(), ErrorCode::kNotFound)) << way.name;
  }
}

TEST(OpenForReadingTest, OpensFilesOfADiskOnly) {
  TempDir dir;
  WriteFile(dir.Join("real/file"), "content");
  EXPECT_THAT(ReadFile(files(), dir.Join("real/file")), HasValue("content"));
  // The two are refused on different grounds. The directory opens, thanks to backup semantics, and
  // fails by its type. NUL is no disk file, so InfoOf returns before it fills in a type, and that
  // default must not count as regular.
  for (const std::string& refused : {dir.Join("real"), std::string("NUL")}) {
    EXPECT_THAT(files().OpenForReading(refused),
                ErrorIs("target is not a regular file: " + refused));
  }
  Result<std::unique_ptr<File>> missing = files().OpenForReading(dir.Join("missing"));
  EXPECT_THAT(missing,
              ErrorIs("open " + dir.Join("missing") + ": " + Reason(ERROR_FILE_NOT_FOUND)));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrorCode::kNotFound));
}

TEST(OpenForReadingTest, RefusesAFinalLinkAndFollowsEarlierOnes) {
  TempDir dir;
  WriteFile(dir.Join("real/file"), "content");
  REQUIRE_LINK(dir.Join("link"), dir.Join("real/file"), false);
  ASSERT_TRUE(MakeLink(dir.Join("dangling"), dir.Join("nowhere"), false));
  ASSERT_TRUE(MakeLink(dir.Join("linked"), dir.Join("real"), true));
  // FILE_FLAG_OPEN_REPARSE_POINT concerns the last component alone; the system still follows a
  // link in the middle of the path.
  EXPECT_THAT(ReadFile(files(), dir.Join("linked/file")), HasValue("content"));
  // The dangling link gives the same error as the others, not a missing file: the link itself is
  // opened and its target is not looked up.
  for (const std::string& refused : {dir.Join("link"), dir.Join("dangling"), dir.Join("linked")}) {
    EXPECT_THAT(files().OpenForReading(refused),
                ErrorIs("target is not a regular file: " + refused));
  }
}

TEST(FileTypeTest, CountsOnlySymbolicLinksAndJunctionsAsLinks) {
  struct Case {
    DWORD attributes;
    DWORD reparse_tag;
    FileType type;
  };
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;
  // The order of the checks in TypeOf matters here: a link's tag is looked at before the directory
  // bit. Reparse and directory bits with the mount point tag give kSymlink, but with a cloud tag
  // the directory bit decides and gives kDirectory.
  const Case cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0, FileType::kRegular},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0, FileType::kRegular},
      {kDirectory, 0, FileType::kDirectory},
      {kReparse, IO_REPARSE_TAG_SYMLINK, FileType::kSymlink},
      {kReparse | kDirectory, IO_REPARSE_TAG_SYMLINK, FileType::kSymlink},
      {kReparse | kDirectory, IO_REPARSE_TAG_MOUNT_POINT, FileType::kSymlink},
      // A cloud placeholder or a deduplicated file is the user's file.
      {kReparse, IO_REPARSE_TAG_CLOUD_6, FileType::kRegular},
      {kReparse, IO_REPARSE_TAG_DEDUP, FileType::kRegular},
      {kReparse | kDirectory, IO_REPARSE_TAG_CLOUD, FileType::kDirectory},
      // The tag means nothing without the attribute.
      {FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, FileType::kRegular},
      {FILE_ATTRIBUTE_DEVICE, 0, FileType::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows::TypeOf(c.attributes, c.reparse_tag), c.type)
        << std::hex << c.attributes << " " << c.reparse_tag;
  }
}

TEST(FileInfoTest, ReportsTypePermissionsAndTheUsersOwnFiles) {
  TempDir dir;
  WriteFile(dir.Join("sub/file"), "");
  WriteFile(dir.Join("locked"), "", 0444);
  struct Case {
    std::string path;
    FileType type;
    FileMode permissions;
  };
  // PermissionsOf has three answers: 0777 for a directory, 0444 for a file with the read-only
  // attribute and 0666 for other files.
  const Case cases[] = {
      {dir.Join("sub/file"), FileType::kRegular, 0666},
      {dir.Join("locked"), FileType::kRegular, 0444},
      {dir.Join("sub"), FileType::kDirectory, 0777},
  };
  for (const Case& c : cases) {
    // None of the paths is a link, so Stat and Lstat have to agree.
    for (const bool follow : {false, true}) {
      Result<FileInfo> info = follow ? files().Stat(c.path) : files().Lstat(c.path);
      ASSERT_THAT(info, IsOk()) << c.path;
      EXPECT_EQ(info->Type, c.type) << c.path;
      EXPECT_EQ(info->Permissions, c.permissions) << c.path;
      // Holds in an elevated run too, where new files may belong to the Administrators group:
      // ProcessOwners also lists the enabled groups that may be owners.
      EXPECT_TRUE(info->OwnedByUser) << c.path;
    }
  }
  for (const bool follow : {false, true}) {
    const Result<FileInfo> missing =
        follow ? files().Stat(dir.Join("missing")) : files().Lstat(dir.Join("missing"));
    // Both calls share StatusOf, so this also checks that each passes its own operation name to
    // the error.
    EXPECT_THAT(missing, ErrorIs(std::string(follow ? "stat " : "lstat ") + dir.Join("missing") +
                                 ": " + Reason(ERROR_FILE_NOT_FOUND)));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(Is(missing.error(), ErrorCode::kNotFound));
  }
}

// Gives `path` to the owner named by `sid_text`; false when the host does
// not. Only an administrator may, and wine keeps the old owner while it
// reports success.
bool GiveTo(const std::string& path, const wchar_t* sid_text) {
  // ConvertStringSidToSidW allocates the SID, and LocalFree below has to release it.
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(sid_text, &sid)) return false;
  // SetNamedSecurityInfoW takes a pointer to non-const text, hence a copy that can be written to.
  std::wstring name = windows::Widen(path);
  bool given = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid,
                                       nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  // Points into the descriptor once that is read, so the comparison must come before the
  // descriptor is freed. If the owner could not be set, nothing is read and LocalFree gets null,
  // which it accepts.
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  given = given &&
          ::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                  nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
          ::EqualSid(owner, sid);
  ::LocalFree(descriptor);
  ::LocalFree(sid);
  return given;
}

TEST(FileInfoTest, TellsTheSystemsFilesFromOtherUsers) {
  struct Case {
    const wchar_t* owner;
    bool owned_by_system;
  };
  const Case cases[] = {
      {L"S-1-5-18", true},              // SYSTEM
      {L"S-1-5-21-1-2-3-1001", false},  // another user
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.Join("file"), "");
    if (!GiveTo(dir.Join("file"), c.owner)) {
      // Leaves the whole test, so when the first owner is refused the second is not tried.
      GTEST_SKIP() << "this host gives no file to somebody else";
    }
    Result<FileInfo> info = files().Lstat(dir.Join("file"));
    ASSERT_THAT(info, IsOk());
    // The two flags are set independently: a file of SYSTEM belongs to the system without counting
    // as the user's own.
    EXPECT_FALSE(info->OwnedByUser);
    EXPECT_EQ(info->OwnedBySystem, c.owned_by_system);
  }
}

TEST(CreateExclusiveTest, MakesANewFileAndNeverOpensAnExistingName) {
  TempDir dir;
  // Mode 0600 contains the owner's write bit 0200, so the file is made without the read-only
  // attribute.
  Result<std::unique_ptr<File>> made = files().CreateExclusive(dir.Join("new"), 0600);
  ASSERT_THAT(made, IsOk());
  Write(**made, "x");
  EXPECT_EQ(ReadFile(dir.Join("new")), "x");

  // Without the owner's write bit the file is read-only, yet the handle
  // that made it still writes.
  Result<std::unique_ptr<File>> locked = files().CreateExclusive(dir.Join("locked"), 0400);
  ASSERT_THAT(locked, IsOk());
  Write(**locked, "y");
  EXPECT_EQ(ReadFile(dir.Join("locked")), "y");
  Result<FileInfo> info = files().Lstat(dir.Join("locked"));
  ASSERT_THAT(info, IsOk());
  // Asked for as 0400 but reported as 0444, since one attribute stands for the write bits of
  // everybody.
  EXPECT_EQ(info->Permissions, 0444u);

  // Written for the sake of its parent: the directory is the second taken name below.
  WriteFile(dir.Join("sub/file"), "");
  for (const std::string& taken : {dir.Join("new"), dir.Join("sub")}) {
    Result<std::unique_ptr<File>> refused = files().CreateExclusive(taken, 0600);
    // CREATE_NEW reports a directory at the name with the same code as a file.
    EXPECT_THAT(refused, ErrorIs("open " + taken + ": " + Reason(ERROR_FILE_EXISTS)));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrorCode::kExists));
  }
  // A refused creation must not have emptied the file that was there.
  EXPECT_EQ(ReadFile(dir.Join("new")), "x");
}

TEST(CreateExclusiveTest, NeverCreatesWhereADanglingLinkLeads) {
  TempDir dir;
  REQUIRE_LINK(dir.Join("dangling"), dir.Join("nowhere"), false);
  // The link itself is what exists at the name. If creation followed it, the call would succeed
  // and a file would appear at the target, which the check of that path would show.
  Result<std::unique_ptr<File>> refused = files().CreateExclusive(dir.Join("dangling"), 0600);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrorCode::kExists));
  EXPECT_FALSE(PathExists(dir.Join("nowhere")));
  // The link is its own obstacle here: its name counts as taken although its target is missing.
  EXPECT_THAT(files().RenameNoReplace(dir.Join("dangling"), dir.Join("dangling")),
              ErrorIs("rename " + dir.Join("dangling") + " " + dir.Join("dangling") + ": " +
                      Reason(ERROR_ALREADY_EXISTS)));
}

TEST(CreateTempTest, MakesFreshWritableFilesWithNamesIsTempNameKnows) {
  TempDir dir;
  // A repeated name would be stored once and leave fewer than 20 entries.
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    Result<std::unique_ptr<File>> temp = files().CreateTemp(dir.path(), ".p-");
    ASSERT_THAT(temp, IsOk());
    const std::string name = (*temp)->Name();
    EXPECT_EQ(paths::Dir(name), dir.path());
    // Ties TempSuffix to IsTempName: a change to the length or alphabet of the suffix in one of
    // them alone shows up here.
    EXPECT_TRUE(IsTempName(paths::Base(name), ".p-")) << name;
    names.insert(name);
    // Closing does not delete the file, so its name stays taken for the following turns.
    Write(**temp, "t");
    EXPECT_EQ(ReadFile(name), "t");
  }
  EXPECT_EQ(names.size(), 20u);
  // The error shows the pattern with a star instead of the random name that was tried. A missing
  // directory is no name collision, so CreateTemp gives up at the first attempt and does not go
  // through all 10000.
  EXPECT_THAT(files().CreateTemp(dir.Join("missing"), ".p-"),
              ErrorIs("open " + dir.Join(R"(missing\.p-*)") + ": " + Reason(ERROR_PATH_NOT_FOUND)));
}

TEST(ChmodTest, TheOwnersWriteBitIsTheReadOnlyAttribute) {
  TempDir dir;
  Result<std::unique_ptr<File>> temp = files().CreateTemp(dir.path(), ".p-");
  ASSERT_THAT(temp, IsOk());
  // Refers to the object that temp owns, so it is valid only as long as temp is.
  File& file = **temp;
  struct Step {
    FileMode mode;
    FileMode reported;
  };
  // Only bit 0200 counts: 0500 lacks it, so the file turns read-only and reports 0444, while 0200
  // alone reports 0666 although it grants no reading. The steps alternate, so each must really
  // change the attribute.
  for (const Step step : {Step{0444, 0444}, Step{0600, 0666}, Step{0500, 0444}, Step{0200, 0666}}) {
    ASSERT_THAT(file.Chmod(step.mode), IsOk()) << std::oct << step.mode;
    // Opens the path a second time while the first handle is still open, which the sharing flags
    // permit.
    Result<FileInfo> info = files().Lstat(file.Name());
    ASSERT_THAT(info, IsOk());
    EXPECT_EQ(info->Permissions, step.reported) << std::oct << step.mode;
  }
  // Access was settled when the handle was opened, so the attribute set now does not stop the
  // writes that follow.
  ASSERT_THAT(file.Chmod(0400), IsOk());
  Write(file, "still writable");
  EXPECT_EQ(ReadFile(file.Name()), "still writable");
}

TEST(RemoveTest, RemovesFilesReadOnlyOnesTooButNoDirectories) {
  TempDir dir;
  WriteFile(dir.Join("file"), "");
  WriteFile(dir.Join("locked"), "", 0444);
  WriteFile(dir.Join("sub/inner"), "");
  // The second file takes the longer way: DeleteFileW denies access, Lstat shows a regular file
  // without the write bit, and RemoveReadOnly clears the attribute and deletes again.
  for (const char* name : {"file", "locked"}) {
    EXPECT_THAT(files().Remove(dir.Join(name)), IsOk()) << name;
    EXPECT_FALSE(PathExists(dir.Join(name))) << name;
  }
  // A directory is also denied by DeleteFileW, but its type matches neither fallback, so the first
  // error is the one reported.
  EXPECT_THAT(files().Remove(dir.Join("sub")),
              ErrorIs("remove " + dir.Join("sub") + ": " + Reason(ERROR_ACCESS_DENIED)));
  EXPECT_TRUE(PathExists(dir.Join("sub/inner")));
  const Status missing = files().Remove(dir.Join("file"));
  EXPECT_THAT(missing, ErrorIs("remove " + dir.Join("file") + ": " + Reason(ERROR_FILE_NOT_FOUND)));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrorCode::kNotFound));
}

TEST(RemoveTest, RemovesALinkToADirectoryButNotTheDirectory) {
  TempDir dir;
  WriteFile(dir.Join("real/inner"), "");
  REQUIRE_LINK(dir.Join("linked"), dir.Join("real"), true);
  // Remove relies on this answer: RemoveDirectoryW is tried only for what Lstat calls a link,
  // which keeps real directories out.
  Result<FileInfo> link = files().Lstat(dir.Join("linked"));
  ASSERT_THAT(link, IsOk());
  EXPECT_EQ(link->Type, FileType::kSymlink);
  EXPECT_THAT(files().Remove(dir.Join("linked")), IsOk());
  EXPECT_FALSE(PathExists(dir.Join("linked")));
  // The content behind the link must survive its removal.
  EXPECT_TRUE(PathExists(dir.Join("real/inner")));
}

TEST(ReadDirNamesTest, ListsNamesInByteOrder) {
  TempDir dir;
  // Neither sorted nor plain ASCII, so the names test both the sorting and the way from UTF-16
  // back to UTF-8. The order is by unsigned bytes: B is 0x42, the underscore 0x5F, a is 0x61, é
  // starts with 0xC3 and 中 with 0xE4.
  for (const char* name : {"zeta", "中", "alpha", "_x", "é", "Beta"}) WriteFile(dir.Join(name), "");
  ASSERT_THAT(files().Mkdir(dir.Join("dir"), 0700), IsOk());
  EXPECT_THAT(files().ReadDirNames(dir.path()),
              HasValue(std::vector<std::string>{"Beta", "_x", "alpha", "dir", "zeta", "é", "中"}));
  // The system still lists the two dot entries here, and ReadDirNames drops them.
  EXPECT_THAT(files().ReadDirNames(dir.Join("dir")), HasValue(std::vector<std::string>()));

  // The search for a star inside a missing directory fails with ERROR_PATH_NOT_FOUND, so it does
  // not enter the special case for an empty drive root.
  const Result<std::vector<std::string>> missing = files().ReadDirNames(dir.Join("missing"));
  EXPECT_THAT(missing,
              ErrorIs("open " + dir.Join("missing") + ": " + Reason(ERROR_PATH_NOT_FOUND)));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrorCode::kNotFound));
  // Mkdir does not accept a directory that is already there as success.
  const Status again = files().Mkdir(dir.Join("dir"), 0700);
  EXPECT_THAT(again, ErrorIs("mkdir " + dir.Join("dir") + ": " + Reason(ERROR_ALREADY_EXISTS)));
  ASSERT_FALSE(again);
  EXPECT_TRUE(Is(again.error(), ErrorCode::kExists));
}

TEST(ResolveLinksTest, GivesTheFullPathWithoutTheVerbatimPrefix) {
  TempDir dir;
  WriteFile(dir.Join("real/file"), "");
  // Equality also requires that the temporary directory's own path contains no link or short name,
  // since those would be resolved too.
  EXPECT_THAT(files().ResolveLinks(dir.Join("real/./file")), HasValue(dir.Join("real/file")));
  // The failure comes from opening the path, before its final name is asked for, so it is reported
  // as lstat and not as readlink.
  EXPECT_THAT(files().ResolveLinks(dir.Join("missing")),
              ErrorIs("lstat " + dir.Join("missing") + ": " + Reason(ERROR_FILE_NOT_FOUND)));
  struct Case {
    std::wstring final_path;
    std::string shown;
  };
  // The first loses the 4 characters of the prefix. The second loses 8 and gets its two leading
  // backslashes back. In the third, the character at index 5 is an o and not a colon, so it stays
  // whole.
  const Case cases[] = {
      {LR"(\\?\C:\Users\ann\file)", R"(C:\Users\ann\file)"},
      {LR"(\\?\UNC\server\share\file)", R"(\\server\share\file)"},
      {LR"(\\?\Volume{0b1c}\file)", R"(\\?\Volume{0b1c}\file)"},
  };
  for (const Case& c : cases) EXPECT_EQ(windows::WithoutVerbatimPrefix(c.final_path), c.shown);
}

TEST(ResolveLinksTest, FollowsEveryLinkOnTheWay) {
  TempDir dir;
  WriteFile(dir.Join("real/file"), "");
  REQUIRE_LINK(dir.Join("linked"), dir.Join("real"), true);
  // Two links in a row: this one leads through the linked directory, so the result is right only
  // if both are resolved.
  ASSERT_TRUE(MakeLink(dir.Join("link"), dir.Join("linked/file"), false));
  EXPECT_THAT(files().ResolveLinks(dir.Join("link")), HasValue(dir.Join("real/file")));
}

// Paths past MAX_PATH reach the system with the `\\?\` prefix. Wine takes
// long plain paths as well, so there only the forms handed over show it.
TEST(LongPathTest, EveryOperationWorksPastMaxPath) {
  TempDir dir;
  std::string deep = dir.path();
  // Each turn adds a separator and 40 letters, so the path grows by 41 and the loop ends between
  // 300 and 340. The steps pass NativePath's limit of 248 (260 less 12) while each added name
  // stays short enough for the file system.
  while (deep.size() < 300) {
    deep = paths::Join(deep, std::string(40, 'd'));
    ASSERT_THAT(files().Mkdir(deep, 0700), IsOk()) << deep.size();
  }
  const std::string file = paths::Join(deep, "file");
  Result<std::unique_ptr<File>> made = files().CreateExclusive(file, 0600);
  ASSERT_THAT(made, IsOk());
  Write(**made, "long");
  EXPECT_THAT(ReadFile(files(), file), HasValue("long"));
  Result<FileInfo> info = files().Lstat(file);
  ASSERT_THAT(info, IsOk());
  EXPECT_EQ(info->Type, FileType::kRegular);
  // Wine resolves no path longer than MAX_PATH: its GetFinalPathNameByHandleW
  // has a buffer of that size and reports "More data available.".
  if (!UnderWine()) {
    EXPECT_THAT(files().ResolveLinks(file), HasValue(file));
  }
  // Both names are past the limit, so each needs its own conversion.
  EXPECT_THAT(files().Rename(file, paths::Join(deep, "moved")), IsOk());
  EXPECT_THAT(files().ReadDirNames(deep), HasValue(std::vector<std::string>{"moved"}));
  EXPECT_THAT(files().Remove(paths::Join(deep, "moved")), IsOk());
  EXPECT_THAT(files().ReadDirNames(deep), HasValue(std::vector<std::string>()));

  // At 260 characters the name alone exceeds the limit of 248, so the length test is passed
  // wherever it is used. These cases compare text and create nothing, so it does not matter that
  // NTFS allows only 255 characters in a name.
  const std::string name(260, 'n');
  const std::wstring wide_name(260, L'n');
  struct Case {
    std::string path;
    std::wstring native;
  };
  // A short path keeps even its mixed slashes. The second is cleaned first, because after the
  // prefix the system would take the dots and doubled slashes literally. The share swaps its two
  // leading backslashes for the UNC prefix, and a path that already has the prefix does not get
  // another.
  const Case cases[] = {
      {R"(C:\short/x)", LR"(C:\short/x)"},
      {"C:/a/../b//" + name, LR"(\\?\C:\b\)" + wide_name},
      {R"(\\server\share\)" + name, LR"(\\?\UNC\server\share\)" + wide_name},
      {R"(\\?\C:\)" + name, LR"(\\?\C:\)" + wide_name},
      {"relative/" + name, L"relative/" + wide_name},  // the prefix takes no relative path
  };
  for (const Case& c : cases) EXPECT_EQ(windows::NativePath(c.path), c.native) << c.path;
}

}  // namespace
}  // namespace vorlan::os
