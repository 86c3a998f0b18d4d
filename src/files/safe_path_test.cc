#include "files/safe_path.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/testing/faulty_file_system.h"
#include "tests/support/matchers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vorlan::files {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::IsOk;
using ::vorlan::testing::MakeSymlink;
using ::vorlan::testing::ScopedEnv;
using ::vorlan::testing::TempDir;
using ::vorlan::testing::WriteFile;

// A link of root's is taken on the home path only, as /home leading to
// /var/home on some systems; below the home directory, and anywhere off
// the home path, every link is refused whoever owns it.
TEST(PathGuardTest, TakesALinkOfRootsOnTheHomePathAndNoOtherLink) {
  VORLAN_REQUIRE_SYMLINKS();
  enum class Owner { kRoot, kUser, kOther };
  struct Case {
    const char* name;
    const char* link;     // below the temporary directory
    const char* link_to;  // likewise
    Owner owner;
    const char* home;    // likewise; empty: HOME unset, so the account's
    const char* target;  // the file about to be written
    bool taken;          // else refused at the link
  };
  const Case cases[] = {
      {"root's link above the home", "home", "var/home", Owner::kRoot, "home/u", "home/u/.bashrc",
       true},
      {"root's link above the home, deeper", "home", "var/home", Owner::kRoot, "home/u",
       "home/u/.codex/config.toml", true},
      {"root's link as the home", "home", "var/home", Owner::kRoot, "home", "home/.bashrc", true},
      {"the user's own link above the home", "home", "var/home", Owner::kUser, "home/u",
       "home/u/.bashrc", false},
      {"somebody else's link above the home", "home", "var/home", Owner::kOther, "home/u",
       "home/u/.bashrc", false},
      {"root's link below the home", "var/home/u/.codex", "elsewhere", Owner::kRoot, "var/home/u",
       "var/home/u/.codex/config.toml", false},
      {"root's link off the home path", "home", "var/home", Owner::kRoot, "var/home/v",
       "home/u/.bashrc", false},
      {"root's link without a home", "home", "var/home", Owner::kRoot, "", "home/u/.bashrc", false},
      {"root's link to a file", "home", "var/file", Owner::kRoot, "home", "home/.bashrc", false},
      {"root's dangling link", "home", "var/none", Owner::kRoot, "home", "home/.bashrc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.Join("var/file"), "");
    std::filesystem::create_directories(dir.Join("var/home/u"));
    std::filesystem::create_directories(dir.Join("elsewhere"));
    ASSERT_TRUE(MakeSymlink(dir.Join(c.link_to), dir.Join(c.link)));
    const ScopedEnv home("HOME", *c.home == '\0' ? std::optional<std::string>() : dir.Join(c.home));
    os::testing::FaultyFileSystem files;
    files.ReportOwner(dir.Join(c.link), c.owner == Owner::kUser, c.owner == Owner::kRoot);
    const Status guarded = ensureSafeTargetDirectory(files, dir.Join(c.target));
    if (c.taken) {
      EXPECT_THAT(guarded, IsOk());
    } else {
      EXPECT_THAT(guarded, ErrorIs("unsafe directory component: " + dir.Join(c.link)));
    }
  }
}

}  // namespace
}  // namespace vorlan::files
