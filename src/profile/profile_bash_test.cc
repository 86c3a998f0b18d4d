// The written profile read back by a real bash.
#include <stdio.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "profile/profile.h"
#include "tests/support/temp_dir.h"

namespace vorlan::profile {
namespace {

using ::testing::ElementsAre;
using vorlan::testing::ListDir;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

TEST(ProfileShellTest, BashReadsTheKeyBackWithoutRunningAnyOfIt) {
  TempDir home;
  // The fixed clock makes the backup name predictable: midnight on 2 January 2026 gives the suffix
  // 20260102000000.
  DefaultProfileWriter writer(files::FileStore(os::HostFileSystem(), [] {
    return InUTC(std::chrono::sys_days(std::chrono::year(2026) / 1 / 2));
  }));
  writer.Home = home.path();
  writer.Flavor = ProfileFlavor::kPosixShell;
  writer.Shell = "/bin/bash";
  // Holds both quote characters, two forms of command substitution, a variable and a final
  // backslash. ${IFS} would separate the command from its argument without a blank in the key.
  const std::string key = "sk-'\"$(touch${IFS}pwned)`touch${IFS}pwned2`$HOME\\'\\";
  WriteFile(writer.Path(), "# user\nexport OTHER=1\n");
  ASSERT_TRUE(writer.Write(key).ok());
  const std::string command =
      "cd '" + home.path() +
      "' && bash --norc --noprofile -c '. ./.bashrc; printf %s \"$MIRAP_API_KEY\"'";
  FILE* shell = ::popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string output;
  char buffer[256];
  while (std::size_t count = ::fread(buffer, 1, sizeof buffer, shell)) output.append(buffer, count);
  EXPECT_EQ(::pclose(shell), 0);
  EXPECT_EQ(output, key);
  // The command changes into this directory first, so a substitution that ran would leave pwned or
  // pwned2 here. The one backup comes from writing over the existing file.
  EXPECT_THAT(ListDir(home.path()), ElementsAre(".bashrc", ".bashrc.mirap-backup-20260102000000"));
}

}  // namespace
}  // namespace vorlan::profile
