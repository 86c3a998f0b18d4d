#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "os/file_system.h"
#include "os/posix/file_system_internal.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

namespace vorlan::os {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::IsOk;
using ::vorlan::testing::PathExists;
using ::vorlan::testing::ReadFile;
using ::vorlan::testing::TempDir;
using ::vorlan::testing::WriteFile;

// The host's one-step rename and the fallback by a second link must agree:
// backups are named by trying names until one is free.
TEST(RenameNoReplaceTest, MovesToAFreeNameAndNeverReplaces) {
  struct Way {
    const char* name;
    std::function<Status(const std::string&, const std::string&)> rename;
    const char* op;  // as the failure names it
  };
  const Way ways[] = {
      {"host",
       [](const std::string& from, const std::string& to) {
         return HostFileSystem().RenameNoReplace(from, to);
       },
       "rename"},
      {"by link", posix::RenameByLink, "link"},
  };
  for (const Way& way : ways) {
    TempDir dir;
    const std::string from = dir.Join("from");
    const std::string to = dir.Join("to");
    WriteFile(from, "new");
    EXPECT_THAT(way.rename(from, to), IsOk()) << way.name;
    EXPECT_FALSE(PathExists(from)) << way.name;
    EXPECT_EQ(ReadFile(to), "new") << way.name;

    WriteFile(from, "newer");
    const Status refused = way.rename(from, to);
    EXPECT_THAT(refused, ErrorIs(std::string(way.op) + " " + from + " " + to + ": file exists"))
        << way.name;
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Is(refused.error(), ErrorCode::kExists)) << way.name;
    EXPECT_EQ(ReadFile(from), "newer") << way.name;
    EXPECT_EQ(ReadFile(to), "new") << way.name;

    EXPECT_THAT(way.rename(dir.Join("absent"), dir.Join("other")),
                ErrorIs(std::string(way.op) + " " + dir.Join("absent") + " " + dir.Join("other") +
                        ": no such file or directory"))
        << way.name;
  }
}

}  // namespace
}  // namespace vorlan::os
