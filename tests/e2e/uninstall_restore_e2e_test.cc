// Uninstall and restore on the real binary: the confirmation, --yes,
// --latest, choosing backups by number, and round trips back to the files
// as they were.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::SizeIs;

// Both installs in SetUp use this one key and differ only in the model, so the profile is the same
// after either of them and only the config shows which install's files are in place.
constexpr const char* kKey = "sk-e2e-roundtrip";
// The question ends without a newline and a piped answer is not echoed, so whatever is printed
// next follows directly on the colon.
const std::string kConfirm = "移除 Vorlan 配置？ [y/N]：";

// The backups of `target`, in name order.
std::vector<std::string> BackupsOf(const std::string& target) {
  const std::string dir = target.substr(0, target.rfind('/'));
  // For "/h/.codex/config.toml" the directory is "/h/.codex" and the prefix
  // "config.toml.mirap-backup-", so backups of a neighbouring file do not count.
  const std::string prefix = target.substr(target.rfind('/') + 1) + ".mirap-backup-";
  std::vector<std::string> backups;
  for (const std::string& name : ListDir(dir)) {
    if (name.starts_with(prefix)) backups.push_back(dir + "/" + name);
  }
  return backups;
}

// The one backup in `after` that `before` did not have.
std::string NewBackup(const std::vector<std::string>& before,
                      const std::vector<std::string>& after) {
  std::vector<std::string> added;
  for (const std::string& path : after) {
    if (std::find(before.begin(), before.end(), path) == before.end()) added.push_back(path);
  }
  // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. With no
  // new backup the test fails but goes on with "".
  EXPECT_THAT(added, SizeIs(1));
  return added.empty() ? "" : added[0];
}

// How the numbered list shows a backup: its name's stamp read as UTC.
std::string ListEntry(int number, const std::string& label, const std::string& backup) {
  // ".mirap-backup-" is 14 characters long, so `at` is the first digit of the stamp; rfind looks
  // in the file name before any directory.
  const std::size_t at = backup.rfind(".mirap-backup-") + 14;
  // The stamp is 14 digits: "20250102030405" is listed as "2025-01-02T03:04:05Z". A "-N" suffix
  // shows only in the path on the second line.
  const std::string d = backup.substr(at, 14);
  return "  " + std::to_string(number) + ") " + label + " " + d.substr(0, 4) + "-" +
         d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(8, 2) + ":" + d.substr(10, 2) +
         ":" + d.substr(12, 2) + "Z\n     " + backup + "\n";
}

// Newest first, as the store lists them: a "-N" suffix is newer than none.
std::vector<std::string> NewestFirst(std::vector<std::string> backups) {
  // The suffix is compared as a number: as text, "-9" would count as newer than "-10".
  std::sort(backups.begin(), backups.end(), [](const std::string& a, const std::string& b) {
    const auto key = [](const std::string& path) {
      const std::size_t at = path.rfind(".mirap-backup-") + 14;
      const std::string stamp = path.substr(at, 14);
      // Skips the 14 digits and the dash: "20250102030405-2" gives 2, and a bare stamp gives 0.
      const long sequence = path.size() > at + 14 ? std::stol(path.substr(at + 15)) : 0;
      return std::make_pair(stamp, sequence);
    };
    return key(a) > key(b);
  });
  return backups;
}

class UninstallRestoreTest : public ::testing::Test {
 protected:
  // Two installs, so that each file has one backup and differs from it.
  void SetUp() override {
    sandbox_.AddSecret(kKey);
    ASSERT_EQ(sandbox_.Run({"--api-key", kKey, "--model", "gpt-6"}).ExitStatus, 0);
    ASSERT_EQ(sandbox_.Run({"--api-key", kKey, "--model", "gpt-6-mini"}).ExitStatus, 0);
    profile_ = ReadFile(sandbox_.Profile());
    config_ = ReadFile(sandbox_.Config());
    ASSERT_EQ(config_, FreshConfig("gpt-6-mini") + "\n");
  }

  void ExpectInstalledFiles() {
    EXPECT_EQ(ReadFile(sandbox_.Profile()), profile_);
    EXPECT_EQ(ReadFile(sandbox_.Config()), config_);
  }

  Sandbox sandbox_;
  std::string profile_;
  std::string config_;
};

TEST_F(UninstallRestoreTest, OnlyAnExplicitYesRemoves) {
  const struct {
    std::string answer;
    int status;
    std::string err;
  } declined[] = {
      {"n\n", 0, ""},
      {"\n", 0, ""},
      {"No\n", 0, ""},
      {"maybe\n", 1, "invalid confirmation \"maybe\"\n"},
  };
  for (const auto& c : declined) {
    const ProcessResult result = sandbox_.Run({"uninstall"}, c.answer);
    EXPECT_EQ(result.ExitStatus, c.status) << c.answer;
    EXPECT_EQ(result.Out, kConfirm);
    EXPECT_EQ(result.Err, c.err);
    ExpectInstalledFiles();
  }

  const std::vector<std::string> profile_backups = BackupsOf(sandbox_.Profile());
  const std::vector<std::string> config_backups = BackupsOf(sandbox_.Config());
  const ProcessResult removed = sandbox_.Run({"uninstall"}, "y\n");
  const std::string profile_backup = NewBackup(profile_backups, BackupsOf(sandbox_.Profile()));
  const std::string config_backup = NewBackup(config_backups, BackupsOf(sandbox_.Config()));

  EXPECT_EQ(removed.ExitStatus, 0) << removed.Err;
  EXPECT_EQ(removed.Err, "");
  // Both files held nothing but what the installer wrote, so both go.
  EXPECT_EQ(removed.Out, kConfirm + "已删除 profile 配置：" + sandbox_.Profile() + "（备份：" +
                             profile_backup + "）\n已删除 Codex 配置：" + sandbox_.Config() +
                             "（备份：" + config_backup + "）\n");
  EXPECT_FALSE(PathExists(sandbox_.Profile()));
  EXPECT_FALSE(PathExists(sandbox_.Config()));
  EXPECT_EQ(ReadFile(profile_backup), profile_);
  EXPECT_EQ(ReadFile(config_backup), config_);

  const ProcessResult again = sandbox_.Run({"uninstall", "--yes"});
  EXPECT_EQ(again.ExitStatus, 0);
  EXPECT_EQ(again.Out, "profile 无可移除的 Vorlan 配置：" + sandbox_.Profile() +
                           "\nCodex 无可移除的 Vorlan 配置：" + sandbox_.Config() + "\n");

  // The backups bring the configuration back.
  const ProcessResult restored = sandbox_.Run({"restore", "--latest"});
  EXPECT_EQ(restored.ExitStatus, 0) << restored.Err;
  EXPECT_EQ(restored.Out, "已恢复 profile：" + sandbox_.Profile() + "\n已恢复 Codex：" +
                              sandbox_.Config() + "\n");
  ExpectInstalledFiles();
  EXPECT_EQ(FileMode(sandbox_.Profile()) & 0777, 0600u);
  EXPECT_EQ(FileMode(sandbox_.Config()) & 0777, 0600u);
}

TEST_F(UninstallRestoreTest, RestoreChoosesByNumberAndLatestUndoesIt) {
  const std::vector<std::string> profile_backups = NewestFirst(BackupsOf(sandbox_.Profile()));
  const std::vector<std::string> config_backups = NewestFirst(BackupsOf(sandbox_.Config()));
  ASSERT_THAT(profile_backups, SizeIs(1));
  ASSERT_THAT(config_backups, SizeIs(1));

  // A number that is not listed changes nothing.
  const ProcessResult refused = sandbox_.Run({"restore"}, "2\n");
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_EQ(refused.Err, "backup selection \"2\" is out of range\n");
  EXPECT_EQ(refused.Out, ListEntry(1, sandbox_.Profile(), profile_backups[0]) + sandbox_.Profile() +
                             " 备份编号（默认最近）：");
  ExpectInstalledFiles();
  EXPECT_EQ(BackupsOf(sandbox_.Profile()).size(), 1u);

  const ProcessResult chosen = sandbox_.Run({"restore"}, "1\n\n");
  EXPECT_EQ(chosen.ExitStatus, 0) << chosen.Err;
  EXPECT_EQ(chosen.Out, ListEntry(1, sandbox_.Profile(), profile_backups[0]) + sandbox_.Profile() +
                            " 备份编号（默认最近）：" +
                            ListEntry(1, sandbox_.Config(), config_backups[0]) + sandbox_.Config() +
                            " 备份编号（默认最近）：" + "已恢复 profile：" + sandbox_.Profile() +
                            "\n已恢复 Codex：" + sandbox_.Config() + "\n");
  // The first install's configuration is back; the profile was the same.
  EXPECT_EQ(ReadFile(sandbox_.Config()), FreshConfig("gpt-6"));
  EXPECT_EQ(ReadFile(sandbox_.Profile()), profile_);

  // Each restore backed up what it replaced, so the newest backups undo it.
  ASSERT_THAT(BackupsOf(sandbox_.Config()), SizeIs(2));
  const ProcessResult latest = sandbox_.Run({"restore", "--latest"});
  EXPECT_EQ(latest.ExitStatus, 0) << latest.Err;
  ExpectInstalledFiles();
}

TEST(RestoreTest, RefusesWhenABackupIsMissing) {
  Sandbox sandbox;
  sandbox.AddSecret(kKey);
  ASSERT_EQ(sandbox.Run({"--api-key", kKey, "--model", "gpt-6"}).ExitStatus, 0);
  const std::string profile = ReadFile(sandbox.Profile());

  const ProcessResult result = sandbox.Run({"restore", "--latest"});

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out,
            "备份缺失：" + sandbox.Profile() + "\n备份缺失：" + sandbox.Config() + "\n");
  EXPECT_EQ(result.Err, "both profile and Codex backups are required\n");
  EXPECT_EQ(ReadFile(sandbox.Profile()), profile);
}

TEST_F(UninstallRestoreTest, FailedCodexRemovalPutsTheProfileBack) {
  // A directory where config.toml should be: the Codex step cannot read it.
  ASSERT_TRUE(std::filesystem::remove(sandbox_.Config()));
  std::filesystem::create_directories(sandbox_.Config());

  const ProcessResult result = sandbox_.Run({"uninstall", "--yes"});

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(result.Err, "remove Codex config " + sandbox_.Config() +
                            ": target is not a regular file: " + sandbox_.Config() + "; profile " +
                            sandbox_.Profile() + " restored\n");
  EXPECT_EQ(ReadFile(sandbox_.Profile()), profile_);
}

// SHELL and ZDOTDIR may have named other profiles when the key was
// installed: uninstall takes it out of all of them.
TEST(UninstallOtherProfilesTest, TakesTheKeyOutOfTheProfilesOfOtherShells) {
  Sandbox sandbox;
  sandbox.AddSecret(kKey);
  const std::string zdotdir_profile = sandbox.Join("home/zdot/.zshrc");
  const std::string home_zshrc = sandbox.Join("home/.zshrc");
  WriteFile(zdotdir_profile, "export ZSH_OWN=1\n");
  const std::vector<std::vector<std::string>> shells = {
      {"SHELL=/bin/zsh", "ZDOTDIR=zdot"}, {"SHELL=/bin/zsh"}, {"SHELL=/bin/bash"}};
  for (const std::vector<std::string>& env : shells) {
    ASSERT_EQ(sandbox.Run({"install", "--api-key", kKey, "--model", "gpt-6"}, "", env).ExitStatus,
              0);
  }

  const ProcessResult result = sandbox.Run({"uninstall", "--yes"}, "", {"ZDOTDIR=zdot"});

  ASSERT_EQ(result.ExitStatus, 0) << result.Err;
  const std::vector<std::string> config_backups = BackupsOf(sandbox.Config());
  ASSERT_EQ(config_backups.size(), 3u);
  EXPECT_EQ(result.Out,
            "已删除 profile 配置：" + sandbox.Profile() + "（备份：" +
                BackupsOf(sandbox.Profile())[0] + "）\n已移除 profile 配置：" + zdotdir_profile +
                "（备份：" + NewestFirst(BackupsOf(zdotdir_profile))[0] +
                "）\n已删除 profile 配置：" + home_zshrc + "（备份：" + BackupsOf(home_zshrc)[0] +
                "）\n已删除 Codex 配置：" + sandbox.Config() + "（备份：" +
                NewestFirst(config_backups)[0] + "）\n");
  // The blank line above the block stays, as in every removal.
  EXPECT_EQ(ReadFile(zdotdir_profile), "\nexport ZSH_OWN=1\n");
  EXPECT_FALSE(PathExists(sandbox.Profile()));
  EXPECT_FALSE(PathExists(home_zshrc));
}

// A write killed before its rename leaves a temporary holding the key;
// uninstall removes it even when there is no block left to take out.
TEST(UninstallStaleTemporariesTest, AnUninstallWithNothingToRemoveStillSweepsThem) {
  Sandbox sandbox;
  const auto old = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                   std::chrono::hours(1);
  WriteFile(sandbox.Profile(), "export OWN=1\n");
  for (const std::string& dir : {sandbox.Home(), sandbox.CodexHome()}) {
    WriteFile(dir + "/.mirap-tmp-Killed", "export MIRAP_API_KEY='sk-left-behind'\n");
    SetModified(dir + "/.mirap-tmp-Killed", old);
  }

  const ProcessResult result = sandbox.Run({"uninstall", "--yes"});

  ASSERT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, "profile 无可移除的 Vorlan 配置：" + sandbox.Profile() +
                            "\nCodex 无可移除的 Vorlan 配置：" + sandbox.Config() + "\n");
  EXPECT_EQ(ListDir(sandbox.Home()), (std::vector<std::string>{".bashrc", ".codex"}));
  EXPECT_EQ(ListDir(sandbox.CodexHome()), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(sandbox.Profile()), "export OWN=1\n");
}

}  // namespace
}  // namespace vorlan::test_support
