// A Codex write refused after the profile was written: the real binary puts
// the profile back and says what it did.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The paths keep the order ListDir gives them. The symlink test takes the first as the older
// backup, so that order matters.
std::vector<std::string> ProfileBackups(const Sandbox& sandbox) {
  std::vector<std::string> backups;
  for (const std::string& name : ListDir(sandbox.Home())) {
    if (name.starts_with(".bashrc.mirap-backup-")) backups.push_back(sandbox.Home() + "/" + name);
  }
  return backups;
}

class RollbackTest : public ::testing::Test {
 protected:
  RollbackTest() { sandbox_.AddSecret(kKey); }

  ProcessResult Install() { return sandbox_.Run({"--api-key", kKey, "--model", "gpt-6"}); }

  // Both lines are printed before the failure, so finding them in the output proves that the
  // profile had been written when the Codex write was refused.
  std::string Written() const {
    return "已检测到 Codex，跳过 npm 安装\n环境变量已写入：" + sandbox_.Profile() + "\n";
  }

  static constexpr const char* kKey = "sk-e2e-rollback";
  Sandbox sandbox_;
};

TEST_F(RollbackTest, NewProfileIsTakenOutAgainWhenConfigTomlIsADirectory) {
  // A directory in the file's place lets everything up to the Codex write succeed and makes only
  // that step fail.
  std::filesystem::create_directories(sandbox_.Config());

  const ProcessResult result = Install();

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out, Written());
  // There was no profile before the run, hence no backup for the message to name.
  EXPECT_EQ(result.Err, "write Codex configuration " + sandbox_.Config() + " after profile " +
                            sandbox_.Profile() +
                            " (backup (none discovered)): target is not a regular file: " +
                            sandbox_.Config() + "; profile " + sandbox_.Profile() + " restored\n");
  // Restoring a profile that did not exist means deleting it, not leaving an empty file.
  EXPECT_FALSE(PathExists(sandbox_.Profile()));
  // ElementsAre without arguments matches only an empty list: no partial or temporary file is left
  // in the directory.
  EXPECT_THAT(ListDir(sandbox_.Config()), ElementsAre());
}

TEST_F(RollbackTest, ExistingProfileComesBackWhenConfigTomlIsASymlink) {
  const std::string profile_before = "export EDITOR=vi\n";
  WriteFile(sandbox_.Profile(), profile_before);
  // The link points to an ordinary, existing file, so the refusal must come from the link itself
  // and not from its target.
  const std::string elsewhere = sandbox_.Join("dotfiles/config.toml");
  WriteFile(elsewhere, "model = \"mine\"\n");
  // The link's parent directory has to exist before symlink can succeed.
  std::filesystem::create_directories(sandbox_.CodexHome());
  ASSERT_EQ(::symlink(elsewhere.c_str(), sandbox_.Config().c_str()), 0);

  const ProcessResult result = Install();

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out, Written());
  // The write's backup is the older of two: the restore backs up what it
  // replaces as well.
  const std::vector<std::string> backups = ProfileBackups(sandbox_);
  // This must stop the test on failure, because `backups[0]` is read below.
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(result.Err, "write Codex configuration " + sandbox_.Config() + " after profile " +
                            sandbox_.Profile() + " (backup " + backups[0] +
                            "): target is not a regular file: " + sandbox_.Config() + "; profile " +
                            sandbox_.Profile() + " restored\n");
  EXPECT_EQ(ReadFile(sandbox_.Profile()), profile_before);
  EXPECT_EQ(ReadFile(backups[0]), profile_before);
  // Writing through the link would change this file, and renaming a new file over the link would
  // fail the next check.
  EXPECT_EQ(ReadFile(elsewhere), "model = \"mine\"\n");
  EXPECT_TRUE(std::filesystem::is_symlink(sandbox_.Config()));
}

}  // namespace
}  // namespace vorlan::test_support
