/*
 * Runs EnsurePrivateDirectoryTree on the host's real file system: directories outside the root are
 * refused, missing levels are created, and a file in the way stops the walk.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/safe_path.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::files {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::PathExists;
using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::WriteFile;

// Relative paths on Windows climb and descend at backslashes.
TEST(PathGuardWindowsTest, BoundsAndWalksTheTreeAtTheHostsSeparator) {
  TempDir dir;
  const os::FileSystem& host = os::HostFileSystem();
  const std::string root = dir.Join("root");
  for (const std::string& outside : {dir.Join("elsewhere/x"), dir.path()}) {
    EXPECT_THAT(EnsurePrivateDirectoryTree(host, root, outside, 0700),
                ErrorIs("directory " + outside + " is outside " + root));
  }
  // The root was absent before both refusals, so its absence here shows that neither created
  // anything first.
  EXPECT_FALSE(PathExists(root));

  // The dot and the doubled slash add no level of their own.
  EXPECT_THAT(EnsurePrivateDirectoryTree(host, root, dir.Join("root/a/./b//c"), 0700), IsOk());
  EXPECT_TRUE(PathExists(dir.Join("root/a/b/c")));

  WriteFile(dir.Join("root/a/file"), "");
  // The error names the level that failed, not the longer path asked for.
  EXPECT_THAT(EnsurePrivateDirectoryTree(host, root, dir.Join("root/a/file/x"), 0700),
              ErrorIs("unsafe directory component: " + dir.Join("root/a/file")));
}

}  // namespace
}  // namespace vorlan::files
