#include "app/uninstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/testing/fakes.h"
#include "app/uninstall_internal.h"
#include "tests/support/matchers.h"

namespace vorlan::app {
namespace {

using test_support::CallLog;
using test_support::FakeCodex;
using test_support::FakeProfile;
using test_support::FakePrompter;
using test_support::FakeStore;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

constexpr const char* kProfilePath = "/home/u/.zshrc";
constexpr const char* kCodexPath = "/home/u/.codex/config.toml";
constexpr const char* kProfileBackup = "/home/u/.zshrc.mirap-backup-20260101000000";
constexpr const char* kCodexBackup = "/home/u/.codex/config.toml.mirap-backup-20260101000000";

// The collaborators of one run; table rows each build their own.
struct UninstallWorld {
  UninstallWorld() {
    profile_->Removal = {{kProfilePath, true, false, kProfileBackup}, Ok()};
    codex_->Removal = {{kCodexPath, true, true, kCodexBackup}, Ok()};
  }

  Dependencies Deps() {
    Dependencies d;
    d.Profile = profile_;
    d.Codex = codex_;
    d.Prompt = prompt_;
    d.Out = &out_;
    d.Files = files_;
    return d;
  }

  // A profile writer that also knows other profiles, with what removing the
  // block from each gives.
  void WithOtherProfiles(
      std::vector<std::pair<std::string, Outcome<files::RemovalResult>>> others) {
    auto rich = std::make_shared<test_support::FakeRichProfile>(&log_, kProfilePath);
    rich->Removal = profile_->Removal;
    rich->Others = std::move(others);
    profile_ = rich;
  }

  Status Uninstall(UninstallOptions options, const Context& ctx = Context::Background()) {
    return RunUninstall(ctx, options, Deps());
  }

  CallLog log_;
  std::shared_ptr<FakeProfile> profile_ = std::make_shared<FakeProfile>(&log_, kProfilePath);
  std::shared_ptr<FakeCodex> codex_ = std::make_shared<FakeCodex>(&log_, kCodexPath);
  std::shared_ptr<FakeStore> files_ = std::make_shared<FakeStore>(&log_);
  std::shared_ptr<FakePrompter> prompt_ = std::make_shared<FakePrompter>(&log_);
  StringWriter out_;
};

class UninstallTest : public ::testing::Test, public UninstallWorld {};

TEST_F(UninstallTest, ConfirmedRemovalPrintsBothFiles) {
  prompt_->Confirms = {true};
  ASSERT_THAT(Uninstall({}), IsOk());
  EXPECT_THAT(log_, ElementsAre("prompt.Confirm 移除 Vorlan 配置？", "profile.RemoveManaged",
                                "codex.RemoveManaged"));
  EXPECT_EQ(
      out_.str(),
      "已移除 profile 配置：/home/u/.zshrc（备份：/home/u/.zshrc.mirap-backup-20260101000000）\n"
      "已删除 Codex 配置：/home/u/.codex/config.toml（备份：/home/u/.codex/config.toml."
      "mirap-backup-20260101000000）\n");
}

TEST_F(UninstallTest, YesNeedsNoPrompt) {
  prompt_ = nullptr;
  EXPECT_THAT(Uninstall({.Yes = true}), IsOk());
  EXPECT_THAT(log_, ElementsAre("profile.RemoveManaged", "codex.RemoveManaged"));
}

TEST_F(UninstallTest, DeclinedChangesNothing) {
  prompt_->Confirms = {false};
  EXPECT_THAT(Uninstall({}), IsOk());
  EXPECT_THAT(log_, ElementsAre("prompt.Confirm 移除 Vorlan 配置？"));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(UninstallTest, NothingToRemove) {
  profile_->Removal = {{kProfilePath, false, false, ""}, Ok()};
  codex_->Removal = {{kCodexPath, false, false, ""}, Ok()};
  ASSERT_THAT(Uninstall({.Yes = true}), IsOk());
  EXPECT_EQ(out_.str(),
            "profile 无可移除的 Vorlan 配置：/home/u/.zshrc\n"
            "Codex 无可移除的 Vorlan 配置：/home/u/.codex/config.toml\n");
}

TEST_F(UninstallTest, RefusedBeforeAnythingIsRemoved) {
  struct Case {
    std::string name;
    std::function<void(UninstallWorld&)> setup;
    std::string error;
  };
  const Case cases[] = {
      {"no prompt", [](UninstallWorld& t) { t.prompt_ = nullptr; }, "prompt is unavailable"},
      {"prompt fails", [](UninstallWorld& t) { t.prompt_->Confirms = {Error("EOF")}; }, "EOF"},
      {"no profile writer", [](UninstallWorld& t) { t.profile_ = nullptr; },
       "configuration writers are unavailable"},
      {"no Codex writer", [](UninstallWorld& t) { t.codex_ = nullptr; },
       "configuration writers are unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallWorld t;
    c.setup(t);
    EXPECT_THAT(t.Uninstall({}), ErrorIs(c.error));
    for (const std::string& call : t.log_) EXPECT_FALSE(call.ends_with("RemoveManaged")) << call;
    EXPECT_EQ(t.out_.str(), "");
  }
}

TEST_F(UninstallTest, FailedProfileRemovalThatChangedNothingIsBare) {
  profile_->Removal = {{kProfilePath, false, false, ""},
                       Error::WithCode(ErrorCode::kNotFound, "open: denied")};
  auto status = Uninstall({.Yes = true});
  EXPECT_THAT(status, ErrorIs("remove profile /home/u/.zshrc: open: denied"));
  EXPECT_TRUE(Is(status.error(), ErrorCode::kNotFound));
  EXPECT_THAT(log_, ElementsAre("profile.RemoveManaged"));
}

TEST_F(UninstallTest, FailedCodexRemovalPutsTheProfileBack) {
  const std::string kFailed = "remove Codex config /home/u/.codex/config.toml: rename: busy";
  struct Case {
    std::string name;
    std::function<void(UninstallWorld&)> setup;
    std::string error;
    bool restored;
  };
  const Case cases[] = {
      {"restored", nullptr, kFailed + "; profile /home/u/.zshrc restored", true},
      {"restore fails", [](UninstallWorld& t) { t.files_->RestoreResult = Error("disk full"); },
       kFailed + "; restore profile /home/u/.zshrc failed: disk full", true},
      {"no backup", [](UninstallWorld& t) { t.profile_->Removal.Value.BackupPath.clear(); },
       kFailed + "; restore profile /home/u/.zshrc failed: backup unavailable", false},
      {"no store", [](UninstallWorld& t) { t.files_ = nullptr; },
       kFailed + "; restore profile /home/u/.zshrc failed: backup store unavailable", false},
      {"profile was not changed",
       [](UninstallWorld& t) {
         t.profile_->Removal = {{kProfilePath, false, false, ""}, Ok()};
       },
       kFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallWorld t;
    t.codex_->Removal = {{kCodexPath, false, false, ""},
                         Error::WithCode(ErrorCode::kExists, "rename: busy")};
    if (c.setup) c.setup(t);
    auto status = t.Uninstall({.Yes = true});
    EXPECT_THAT(status, ErrorIs(c.error));
    EXPECT_TRUE(Is(status.error(), ErrorCode::kExists));
    std::vector<std::string> restores;
    for (const std::string& call : t.log_) {
      if (call.starts_with("files.")) restores.push_back(call);
    }
    if (c.restored) {
      EXPECT_THAT(restores,
                  ElementsAre(std::string("files.Restore ") + kProfilePath + " " + kProfileBackup));
    } else {
      EXPECT_THAT(restores, IsEmpty());
    }
    EXPECT_EQ(t.out_.str(), "");
  }
}

// A block may stand in a profile that SHELL, ZDOTDIR or the PowerShell in
// use named at install time; uninstall takes it from every one.
TEST(UninstallOtherProfilesTest, RemovesTheBlockFromEveryProfileAndNamesTheOnesThatHadIt) {
  struct Case {
    std::string name;
    files::RemovalResult bashrc;
    std::string bashrc_line;
  };
  const Case cases[] = {
      {"only the profile Path names", {"/home/u/.bashrc", false, false, ""}, ""},
      {"another one too",
       {"/home/u/.bashrc", true, true, "/home/u/.bashrc.mirap-backup-20260101000000"},
       "已删除 profile "
       "配置：/home/u/.bashrc（备份：/home/u/.bashrc.mirap-backup-20260101000000）\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallWorld t;
    t.WithOtherProfiles(
        {{"/home/u/.bashrc", {c.bashrc, Ok()}},
         {"/home/u/.zshrc.d/.zshrc", {{"/home/u/.zshrc.d/.zshrc", false, false, ""}, Ok()}}});
    ASSERT_THAT(t.Uninstall({.Yes = true}), IsOk());
    EXPECT_THAT(
        t.log_,
        ElementsAre("profile.RemoveManaged", "profile.RemoveManagedAt /home/u/.bashrc",
                    "profile.RemoveManagedAt /home/u/.zshrc.d/.zshrc", "codex.RemoveManaged"));
    EXPECT_EQ(t.out_.str(),
              "已移除 profile "
              "配置：/home/u/.zshrc（备份：/home/u/.zshrc.mirap-backup-20260101000000）\n" +
                  c.bashrc_line +
                  "已删除 Codex 配置：/home/u/.codex/config.toml（备份：/home/u/.codex/config.toml."
                  "mirap-backup-20260101000000）\n");
  }
}

TEST(UninstallOtherProfilesTest, AFailureLaterOnPutsBackEveryProfileItChanged) {
  const std::string bashrc_backup = "/home/u/.bashrc.mirap-backup-20260101000000";
  struct Case {
    std::string name;
    Outcome<files::RemovalResult> zdotdir;
    Status codex;
    std::string error;
  };
  const Case cases[] = {
      {"another profile fails",
       {{"/home/u/z/.zshrc", false, false, ""}, Error("open /home/u/z/.zshrc: denied")},
       Ok(),
       "remove profile /home/u/z/.zshrc: open /home/u/z/.zshrc: denied; profile /home/u/.zshrc "
       "restored; profile /home/u/.bashrc restored"},
      {"Codex fails",
       {{"/home/u/z/.zshrc", false, false, ""}, Ok()},
       Error("rename: busy"),
       "remove Codex config /home/u/.codex/config.toml: rename: busy; profile /home/u/.zshrc "
       "restored; profile /home/u/.bashrc restored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallWorld t;
    t.WithOtherProfiles(
        {{"/home/u/.bashrc", {{"/home/u/.bashrc", true, false, bashrc_backup}, Ok()}},
         {"/home/u/z/.zshrc", c.zdotdir}});
    if (!c.codex) t.codex_->Removal = {{kCodexPath, false, false, ""}, c.codex};
    EXPECT_THAT(t.Uninstall({.Yes = true}), ErrorIs(c.error));
    std::vector<std::string> restores;
    for (const std::string& call : t.log_) {
      if (call.starts_with("files.")) restores.push_back(call);
    }
    EXPECT_THAT(restores,
                ElementsAre(std::string("files.Restore ") + kProfilePath + " " + kProfileBackup,
                            "files.Restore /home/u/.bashrc " + bashrc_backup));
    EXPECT_EQ(t.out_.str(), "");
  }
}

TEST_F(UninstallTest, Cancellation) {
  const Context ctx = Context::WithCancel(Context::Background());
  ctx.Cancel();
  EXPECT_THAT(Uninstall({.Yes = true}, ctx), ErrorIs("context canceled"));
  EXPECT_THAT(log_, IsEmpty());
}

// The second flag picks the verb: false gives 已移除, true gives 已删除. An empty backup path leaves out
// the bracketed note but keeps the line end.
TEST(PrintRemovalTest, BackupOnlyWhenTaken) {
  StringWriter out;
  printRemoval(out, "profile", {"/h/.zshrc", true, false, ""});
  printRemoval(out, "Codex", {"/h/config.toml", true, true, "/h/config.toml.mirap-backup-1"});
  EXPECT_EQ(out.str(),
            "已移除 profile 配置：/h/.zshrc\n"
            "已删除 Codex 配置：/h/config.toml（备份：/h/config.toml.mirap-backup-1）\n");
}

}  // namespace
}  // namespace vorlan::app
