// The workflows over the real file store, profile writer and Codex writer
// in a temporary home: what a user's files look like after each command.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/doctor.h"
#include "app/install.h"
#include "app/restore.h"
#include "app/testing/fakes.h"
#include "app/uninstall.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "profile/profile.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unblocking_fifo.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

using test_support::Options;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;
using vorlan::test_support::PathExists;
using vorlan::test_support::ReadFile;
using vorlan::test_support::WriteFile;

// The trailing newline matters: the install test looks for this whole text, newline included, in
// the rewritten profile.
constexpr const char* kUserProfile = "alias ll='ls -l'\n";
// In TOML a key written after a table header belongs to that table, so this sample makes the
// writer add its settings to a file that already ends inside one.
constexpr const char* kUserConfig = "[tui]\nnotifications = true\n";

// GoogleTest builds a new fixture for each test, so the home directory, the clock and the output
// buffers start afresh. Only the executor and the environment are fakes; the files on disk are
// written by the real code.
class WorkflowFilesTest : public ::testing::Test {
 protected:
  WorkflowFilesTest() {
    // Each backup a second after the last, so "newest" is never a tie.
    auto seconds = std::make_shared<std::int64_t>(1767225600);
    // The counter sits behind a shared_ptr because the store is copied below into both writers and
    // deps_. The copies advance one count; with a count of their own they would hand out the same
    // seconds again.
    const files::FileStore store(os::HostFileSystem(), [seconds] {
      return InUTC(std::chrono::sys_seconds(std::chrono::seconds((*seconds)++)));
    });

    auto profile = std::make_shared<profile::DefaultProfileWriter>(store);
    // These three settings decide which file the writer edits, and ProfilePath() names the one
    // expected for bash. Change them together.
    profile->Home = home_.path();
    profile->Flavor = profile::ProfileFlavor::kPosixShell;
    profile->Shell = "/bin/bash";
    auto codex = std::make_shared<codex::ConfigWriter>(store);
    // This is the .codex directory itself, not the user's home; ConfigPath() must stay in step
    // with it.
    codex->Home = home_.Join(".codex");
    codex->APIBaseURL = settings::kServiceAPIOrigin;

    deps_.Runtime.Exec = test_support::FakeExecutor::Healthy(&log_);
    deps_.Profile = profile;
    deps_.Codex = codex;
    deps_.Files = std::make_shared<files::FileStore>(store);
    deps_.Env = test_support::FakeEnv({});
    deps_.Out = &out_;
    deps_.Err = &err_;
  }

  std::string ProfilePath() const { return home_.Join(".bashrc"); }
  std::string ConfigPath() const { return home_.Join(".codex/config.toml"); }

  // Hands the status back instead of asserting success, since several tests need the install to
  // fail.
  Status Install() { return RunInstall(Context::Background(), Options("sk-test", "gpt-5"), deps_); }

  vorlan::test_support::TempDir home_;
  test_support::CallLog log_;
  Dependencies deps_;
  StringWriter out_;
  StringWriter err_;
};

TEST_F(WorkflowFilesTest, InstallUninstallAndRestoreRoundTrip) {
  WriteFile(ProfilePath(), kUserProfile);
  WriteFile(ConfigPath(), kUserConfig);

  ASSERT_THAT(Install(), IsOk());
  // Both files are kept as installed, to be compared byte for byte after the restore.
  const std::string installed_profile = ReadFile(ProfilePath());
  const std::string installed_config = ReadFile(ConfigPath());
  EXPECT_THAT(installed_profile, HasSubstr(kUserProfile));
  // The leading newline in the pattern proves that the export starts a line of its own and is not
  // glued to the user's last one.
  EXPECT_THAT(installed_profile, HasSubstr("\nexport MIRAP_API_KEY='sk-test'\n"));
  EXPECT_THAT(installed_config, HasSubstr("\nmodel = \"gpt-5\"\n"));
  EXPECT_THAT(installed_config, HasSubstr("notifications = true"));
  // The profile now holds the key in plain text, so only its owner may read or write it.
  EXPECT_EQ(vorlan::test_support::FileMode(ProfilePath()),
            vorlan::test_support::ShownFileMode(0600));

  // The exact comparison below must see the uninstall's output alone.
  out_.clear();
  ASSERT_THAT(RunUninstall(Context::Background(), {.Yes = true}, deps_), IsOk());
  auto profile_backups = deps_.Files->ListBackups(ProfilePath());
  auto config_backups = deps_.Files->ListBackups(ConfigPath());
  ASSERT_THAT(profile_backups, IsOk());
  ASSERT_THAT(config_backups, IsOk());
  ASSERT_EQ(profile_backups->size(), 2u);  // the install's and the uninstall's
  // The match also pins the order of ListBackups: the backup the uninstall reports must be the
  // front one, ahead of the install's.
  EXPECT_EQ(out_.str(), "已移除 profile 配置：" + ProfilePath() + "（备份：" +
                            profile_backups->front().Path + "）\n已移除 Codex 配置：" +
                            ConfigPath() + "（备份：" + config_backups->front().Path + "）\n");
  EXPECT_THAT(ReadFile(ProfilePath()), Not(HasSubstr("MIRAP_API_KEY")));
  EXPECT_THAT(ReadFile(ProfilePath()), HasSubstr("alias ll="));
  EXPECT_THAT(ReadFile(ConfigPath()), Not(HasSubstr("model = ")));
  EXPECT_THAT(ReadFile(ConfigPath()), HasSubstr("notifications = true"));

  out_.clear();
  ASSERT_THAT(RunRestore(Context::Background(), {.Latest = true}, deps_), IsOk());
  EXPECT_EQ(out_.str(),
            "已恢复 profile：" + ProfilePath() + "\n已恢复 Codex：" + ConfigPath() + "\n");
  // The latest backup is the one taken by the uninstall, so the restore returns to the installed
  // state, not to the user's original files.
  EXPECT_EQ(ReadFile(ProfilePath()), installed_profile);
  EXPECT_EQ(ReadFile(ConfigPath()), installed_config);
}

TEST_F(WorkflowFilesTest, FailedCodexWritePutsAnExistingProfileBack) {
  WriteFile(ProfilePath(), kUserProfile);
  // With a regular file named .codex, no config.toml can exist beneath it.
  WriteFile(home_.Join(".codex"), "not a directory");  // the Codex write cannot succeed

  auto status = Install();
  ASSERT_FALSE(status);
  // Only the start and the end of the message are compared. Between them stand the rest of the
  // backup's name and the cause of the failure.
  EXPECT_THAT(status.error().Message(),
              StartsWith("write Codex configuration " + ConfigPath() + " after profile " +
                         ProfilePath() + " (backup " + ProfilePath() + ".mirap-backup-"));
  EXPECT_THAT(status.error().Message(), EndsWith("; profile " + ProfilePath() + " restored"));
  // The profile is written before the Codex file, so by the time of the failure it had already
  // changed and must be rolled back exactly.
  EXPECT_EQ(ReadFile(ProfilePath()), kUserProfile);
  EXPECT_EQ(ReadFile(home_.Join(".codex")), "not a directory");
}

TEST_F(WorkflowFilesTest, FailedCodexWriteTakesANewProfileAwayAgain) {
  WriteFile(home_.Join(".codex"), "not a directory");

  auto status = Install();
  ASSERT_FALSE(status);
  // There was no profile to back up, hence the placeholder where the path would be.
  EXPECT_THAT(status.error().Message(),
              HasSubstr(" after profile " + ProfilePath() + " (backup (none discovered)): "));
  EXPECT_THAT(status.error().Message(), EndsWith("; profile " + ProfilePath() + " restored"));
  // For a file that did not exist before, "restored" means removed, not left behind empty.
  EXPECT_FALSE(PathExists(ProfilePath()));
}

// A FIFO in place of either file once made every command wait forever.
TEST_F(WorkflowFilesTest, DoctorReportsAFifoOnTheFilesLine) {
  VORLAN_REQUIRE_FIFOS();
  const vorlan::test_support::UnblockingFifo profile_fifo(ProfilePath());
  // The directory must exist before a FIFO can be made in it; the profile's FIFO lies directly in
  // the home.
  std::filesystem::create_directories(home_.Join(".codex"));
  const vorlan::test_support::UnblockingFifo config_fifo(ConfigPath());
  ASSERT_TRUE(profile_fifo.made() && config_fifo.made());

  auto status = RunDoctor(Context::Background(), deps_);
  // The status carries the profile's error alone, while the output must show both: a failed
  // profile check does not stop the Codex check.
  EXPECT_THAT(status, ErrorIs("target is not a regular file: " + ProfilePath()));
  EXPECT_THAT(
      out_.str(),
      HasSubstr("\nProfile：检查失败\n  详情：target is not a regular file: " + ProfilePath() +
                "\nCodex TOML：检查失败\n  详情：target is not a regular file: " + ConfigPath() +
                "\n"));
}

TEST_F(WorkflowFilesTest, AFifoInPlaceOfConfigTomlPutsTheProfileBack) {
  VORLAN_REQUIRE_FIFOS();
  WriteFile(ProfilePath(), kUserProfile);
  std::filesystem::create_directories(home_.Join(".codex"));
  // Here the directory is fine and only the target is of the wrong kind, so this reaches the
  // rollback by another failure than the tests above.
  const vorlan::test_support::UnblockingFifo fifo(ConfigPath());
  ASSERT_TRUE(fifo.made());

  auto status = Install();
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().Message(),
              EndsWith("): target is not a regular file: " + ConfigPath() + "; profile " +
                       ProfilePath() + " restored"));
  EXPECT_EQ(ReadFile(ProfilePath()), kUserProfile);
}

}  // namespace
}  // namespace vorlan::app
