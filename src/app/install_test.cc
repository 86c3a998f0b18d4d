#include "app/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/install_internal.h"
#include "app/testing/fakes.h"
#include "app/testing/install_test.h"
#include "base/format.h"
#include "tests/support/matchers.h"

namespace vorlan::app {
namespace {

using test_support::CallLog;
using test_support::FakeCatalog;
using test_support::FakeCodex;
using test_support::FakeExecutor;
using test_support::FakeProfile;
using test_support::FakePrompter;
using test_support::FakeRichProfile;
using test_support::FakeStateCodex;
using test_support::FakeStore;
using test_support::InstallTest;
using test_support::kCodexPath;
using test_support::kDone;
using test_support::kProfilePath;
using test_support::Options;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

TEST_F(InstallTest, ScriptedInstallWritesBothFilesWithoutAsking) {
  ASSERT_THAT(Install(Options("sk-1", " gpt-5 ")), IsOk());

  EXPECT_EQ(out_.str(), std::string("已检测到 Codex，跳过 npm 安装\n"
                                    "环境变量已写入：/home/u/.zshrc\n"
                                    "Codex 配置已写入：/home/u/.codex/config.toml\n") +
                            kDone + "\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_THAT(Calls("profile."), ElementsAre("profile.WriteWithBackupState sk-1"));
  EXPECT_THAT(Calls("codex."), ElementsAre("codex.WriteWithBackupState gpt-5"));
  EXPECT_THAT(Calls("prompt."), IsEmpty());
  EXPECT_THAT(Calls("catalog"), IsEmpty());
  // The tools are checked before the Codex CLI is looked at, and both
  // before anything is written.
  EXPECT_THAT(log_,
              ElementsAre("exec node --version", "exec codex --version",
                          "profile.WriteWithBackupState sk-1", "codex.WriteWithBackupState gpt-5"));
}

// A Codex writer that can tell a refusal ahead of the write.
class CheckingCodex final : public FakeCodex, public codex::CodexWriteChecker {
 public:
  using FakeCodex::FakeCodex;
  Status CheckWrite(const std::string& model) const override {
    log_->push_back("codex.CheckWrite " + model);
    return check;
  }
  Status check = Ok();
};

TEST_F(InstallTest, AConfigTheWriterWouldRefuseStopsTheInstallBeforeAnyWrite) {
  auto checking = std::make_shared<CheckingCodex>(&log_, kCodexPath);
  checking->check = Error::WithCode(ErrorCode::kExists, "refusing to change it");
  Dependencies d = Deps();
  d.Codex = checking;
  const Status status = RunInstall(Context::Background(), Options("sk-1", "gpt-5"), d);
  EXPECT_THAT(status, ErrorIs("write Codex configuration /home/u/.codex/config.toml: refusing to "
                              "change it"));
  EXPECT_TRUE(Is(status.error(), ErrorCode::kExists));
  // Decided before the Codex CLI is looked for, let alone installed.
  EXPECT_THAT(log_, ElementsAre("exec node --version", "codex.CheckWrite gpt-5"));
  EXPECT_EQ(out_.str(), "");

  log_.clear();
  checking->check = Ok();
  EXPECT_THAT(RunInstall(Context::Background(), Options("sk-1", "gpt-5"), d), IsOk());
  EXPECT_THAT(Calls("codex."), ElementsAre("codex.CheckWrite gpt-5", "codex.Write gpt-5"));
  EXPECT_THAT(Calls("profile."), ElementsAre("profile.WriteWithBackupState sk-1"));
}

TEST_F(InstallTest, InputIsRefusedBeforeAnyToolOrFile) {
  struct Case {
    std::string name;
    InstallOptions options;
    std::map<std::string, std::string> env;
    std::string error;
  };
  const Case cases[] = {
      {"flag key without model",
       Options("sk-1"),
       {},
       "--model is required when an API key is provided"},
      {"environment key without model",
       {},
       {{"MIRAP_API_KEY", "sk-env"}},
       "--model is required when an API key is provided"},
      {"flag key with trailing space",
       Options("sk-1 ", "gpt-5"),
       {},
       "API key has leading or trailing whitespace"},
      {"environment key of spaces",
       Options("", "gpt-5"),
       {{"MIRAP_API_KEY", "  "}},
       "API key has leading or trailing whitespace"},
      {"flag wins over a bad environment key",
       Options("sk-1"),
       {{"MIRAP_API_KEY", " x"}},
       "--model is required when an API key is provided"},
      {"invalid model, scripted",
       Options("sk-1", "gpt 5"),
       {},
       "model ID must not contain whitespace or control characters"},
      {"invalid model, interactive",
       Options("", "gpt\x01"),
       {},
       "model ID must not contain whitespace or control characters"},
      {"plugin preset without model",
       Options("sk-1", "", {"docs"}),
       {},
       "--model is required when an API key is provided"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    out_.clear();
    env_ = c.env;
    EXPECT_THAT(Install(c.options), ErrorIs(c.error));
    EXPECT_THAT(log_, IsEmpty());
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(InstallTest, OldNodeStopsTheInstallUnchanged) {
  exec_->Outputs["node --version"] = "v18.19.0\n";
  EXPECT_THAT(Install(Options("sk-1", "gpt-5")),
              ErrorIs("node.js 20 or newer is required (found 18)"));
  EXPECT_THAT(Calls("profile."), IsEmpty());
  EXPECT_THAT(Calls("codex."), IsEmpty());
}

TEST_F(InstallTest, MissingCodexIsInstalledThroughNpm) {
  exec_->Paths.erase("codex");
  exec_->RunOutput = "added 1 package\n";
  ASSERT_THAT(Install(Options("sk-1", "gpt-5")), IsOk());
  EXPECT_THAT(out_.str(), ::testing::StartsWith("正在安装 OpenAI Codex CLI…\nadded 1 package\n"
                                                "环境变量已写入："));
  EXPECT_THAT(Calls("run "), ElementsAre("run npm install -g @openai/codex@latest"));
}

TEST_F(InstallTest, FailedNpmInstallWritesNothing) {
  exec_->Paths.erase("codex");
  exec_->RunResult = Error("exit status 1");
  EXPECT_THAT(Install(Options("sk-1", "gpt-5")), ErrorIs("install Codex CLI: exit status 1"));
  EXPECT_THAT(Calls("profile."), IsEmpty());
  EXPECT_THAT(Calls("codex."), IsEmpty());
}

TEST_F(InstallTest, AbsentWritersFailAfterTheToolChecks) {
  Dependencies d = Deps();
  d.Codex = nullptr;
  EXPECT_THAT(RunInstall(Context::Background(), Options("sk-1", "gpt-5"), d),
              ErrorIs("configuration writers are unavailable"));
  EXPECT_THAT(Calls("profile."), IsEmpty());
}

TEST_F(InstallTest, InteractiveKeyQuestion) {
  constexpr const char* kCurrentLabel = "Mirap API Key（直接回车保留当前 Key）：";
  constexpr const char* kStoredLabel = "Mirap API Key（直接回车保留已保存的 Key）：";
  struct Case {
    std::string name;
    std::string env_key;
    std::optional<std::string> stored;
    std::string entered;
    std::string label;
    std::string kept_line;  // "" when none is expected
    std::string written;
  };
  const Case cases[] = {
      {"environment key kept", "sk-env", std::nullopt, "", kCurrentLabel, "已保留当前 API Key。\n",
       "sk-env"},
      {"stored key kept", "", "sk-stored", "", kStoredLabel, "已保留已保存的 API Key。\n",
       "sk-stored"},
      {"environment wins over stored", "sk-env", "sk-stored", "", kCurrentLabel,
       "已保留当前 API Key。\n", "sk-env"},
      {"entered key replaces stored", "", "sk-stored", "sk-new", kStoredLabel, "", "sk-new"},
      {"entered key with no current", "", std::nullopt, "sk-new", kCurrentLabel, "", "sk-new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    out_.clear();
    env_ = {{"MIRAP_API_KEY", c.env_key}};
    profile_->StoredKey = c.stored;
    prompt_->Secrets = {c.entered};
    prompt_->ModelsChosen = {"gpt-5-mini"};
    prompt_->Plugins = {std::vector<std::string>{}};

    ASSERT_THAT(Install(Options("", "", {}, true)), IsOk());
    EXPECT_THAT(log_, Contains("prompt.ReadSecret " + c.label));
    EXPECT_EQ(out_.str(), "Mirap AI CLI 交互式安装器\n支持的工具：\n  1) OpenAI Codex CLI\n" +
                              c.kept_line +
                              "已检测到 Codex，跳过 npm 安装\n"
                              "环境变量已写入：/home/u/.zshrc\n"
                              "Codex 配置已写入：/home/u/.codex/config.toml\n" +
                              kDone + "\n");
    EXPECT_THAT(Calls("catalog"), ElementsAre("catalog " + c.written));
    EXPECT_THAT(Calls("profile.Write"), ElementsAre("profile.WriteWithBackupState " + c.written));
    EXPECT_THAT(Calls("codex."), ElementsAre("codex.WriteWithBackupState gpt-5-mini"));
  }
}

TEST_F(InstallTest, InteractiveChecksToolsBeforeAskingAndIgnoresModelFlag) {
  prompt_->Secrets = {"sk-new"};
  prompt_->ModelsChosen = {"gpt-5-mini"};
  ASSERT_THAT(Install(Options("", "gpt-5")), IsOk());
  EXPECT_EQ(log_.front(), "exec node --version");
  EXPECT_THAT(Calls("codex.Write"), ElementsAre("codex.WriteWithBackupState gpt-5-mini"));
}

TEST_F(InstallTest, InteractiveKeyFailures) {
  struct Case {
    std::string name;
    Result<std::optional<std::string>> stored;
    std::deque<Result<std::string>> secrets;
    std::string error;
    bool asked;
  };
  const Case cases[] = {
      {"no key anywhere", std::optional<std::string>(), {""}, "API key is required", true},
      {"entered key invalid",
       std::optional<std::string>(),
       {" sk"},
       "API key has leading or trailing whitespace",
       true},
      {"stored key invalid",
       std::optional<std::string>("sk\a"),
       {},
       "stored API key is invalid: API key contains a control character",
       false},
      {"stored key unreadable",
       Error("open /home/u/.zshrc: permission denied"),
       {},
       "open /home/u/.zshrc: permission denied",
       false},
      {"prompt fails", std::optional<std::string>(), {Error("EOF")}, "EOF", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    profile_->StoredKey = c.stored;
    prompt_->Secrets = c.secrets;
    EXPECT_THAT(Install(Options("", "", {}, true)), ErrorIs(c.error));
    EXPECT_EQ(!Calls("prompt.ReadSecret").empty(), c.asked);
    EXPECT_THAT(Calls("catalog"), IsEmpty());
    EXPECT_THAT(Calls("profile.Write"), IsEmpty());
  }
}

// A broken profile block is reported even when the environment's key would
// have been used, so the user learns about it before it is overwritten.
TEST_F(InstallTest, StoredKeyIsCheckedEvenWithAnEnvironmentKey) {
  env_ = {{"MIRAP_API_KEY", "sk-env"}};
  profile_->StoredKey = std::optional<std::string>("sk\a");
  EXPECT_THAT(Install(Options("", "", {}, true)),
              ErrorIs("stored API key is invalid: API key contains a control character"));
  EXPECT_THAT(Calls("prompt."), IsEmpty());
  EXPECT_THAT(Calls("profile.Write"), IsEmpty());
}

TEST_F(InstallTest, InteractiveWithoutPromptFails) {
  Dependencies d = Deps();
  d.Prompt = nullptr;
  EXPECT_THAT(RunInstall(Context::Background(), {}, d),
              ErrorIs("interactive prompt is unavailable"));
  EXPECT_EQ(out_.str(), "");
  // The tools are checked first, even without anyone to ask.
  EXPECT_THAT(log_, ElementsAre("exec node --version"));
}

TEST_F(InstallTest, ModelQuestionFollowsTheCatalog) {
  constexpr const char* kLabel = "Codex 模型 ID（必填）：";
  struct Case {
    std::string name;
    Result<std::vector<std::string>> answer;
    std::deque<Result<std::string>> chosen;  // from the list
    std::deque<Result<std::string>> typed;   // as text
    std::string notice;                      // on the error stream
    std::string result;                      // the model, or the error
    bool ok;
  };
  const Case cases[] = {
      {"listed models",
       std::vector<std::string>{"gpt-5", "gpt-5-mini"},
       {" gpt-5-mini "},
       {},
       "",
       "gpt-5-mini",
       true},
      {"no models",
       std::vector<std::string>{},
       {},
       {"my-model"},
       "Codex 没有可用模型，请手动输入模型 ID。\n",
       "my-model",
       true},
      {"unreachable",
       Error("Get \"https://api.mirap.example/v1/models\": connection refused"),
       {},
       {"my-model"},
       "无法读取当前 Codex 模型目录：Get \"https://api.mirap.example/v1/models\": connection "
       "refused\n",
       "my-model",
       true},
      {"status text with terminal controls",
       Error("model catalog returned HTTP 500 \x1b]0;pwned\x07\x1b[2J"),
       {},
       {"my-model"},
       "无法读取当前 Codex 模型目录：model catalog returned HTTP 500 \\x1b]0;pwned\\a\\x1b[2J\n",
       "my-model",
       true},
      {"authentication refused",
       test_support::AuthenticationError(),
       {},
       {},
       "",
       "模型目录拒绝了 Mirap API Key，请检查后重试",
       false},
      {"blank typed model",
       std::vector<std::string>{},
       {},
       {"   "},
       "Codex 没有可用模型，请手动输入模型 ID。\n",
       "模型 ID 不能为空",
       false},
      {"blank selection",
       std::vector<std::string>{"gpt-5"},
       {""},
       {},
       "",
       "模型 ID 不能为空",
       false},
      {"typing fails",
       std::vector<std::string>{},
       {},
       {Error("EOF")},
       "Codex 没有可用模型，请手动输入模型 ID。\n",
       "EOF",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    err_.clear();
    catalog_->Answer = c.answer;
    prompt_->ModelsChosen = c.chosen;
    prompt_->Lines = c.typed;
    auto model = selectInteractiveModel(Context::Background(), "sk-1", Deps());
    if (c.ok) {
      EXPECT_THAT(model, vorlan::test_support::HasValue(c.result));
    } else {
      EXPECT_THAT(model, ErrorIs(c.result));
    }
    EXPECT_EQ(err_.str(), c.notice);
    EXPECT_EQ(Calls("catalog"), std::vector<std::string>{"catalog sk-1"});
    EXPECT_EQ(Calls("prompt.ReadLine").size(), c.typed.size());
    if (!c.chosen.empty()) {
      EXPECT_THAT(Calls("prompt."), ElementsAre(std::string("prompt.SelectModel ") + kLabel));
      EXPECT_EQ(prompt_->OfferedModels, *c.answer);
    } else if (!c.typed.empty()) {
      EXPECT_THAT(Calls("prompt."), ElementsAre(std::string("prompt.ReadLine ") + kLabel));
    } else {
      EXPECT_THAT(Calls("prompt."), IsEmpty());
    }
  }
}

TEST_F(InstallTest, NoCatalogMeansNoModelQuestion) {
  Dependencies d = Deps();
  d.Catalog = nullptr;
  EXPECT_THAT(selectInteractiveModel(Context::Background(), "sk-1", d),
              ErrorIs("model catalog is unavailable"));
  EXPECT_THAT(Calls("prompt."), IsEmpty());
}

TEST_F(InstallTest, FailedProfileWriteUndoesOnlyWhatChanged) {
  const Error write_error =
      Error::WithCode(ErrorCode::kNotFound, "open /home/u/.zshrc: no such file");
  struct Case {
    std::string name;
    files::WriteState state;
    Outcome<files::RemovalResult> removal;
    Status restore;
    std::string error;
    std::vector<std::string> undo;
  };
  const Case cases[] = {
      {"not changed",
       {kProfilePath, "", false},
       {},
       Ok(),
       "write profile: open /home/u/.zshrc: no such file",
       {}},
      {"changed, backup restored",
       {kProfilePath, "/home/u/.zshrc.mirap-backup-1", true},
       {},
       Ok(),
       "write profile: open /home/u/.zshrc: no such file; profile /home/u/.zshrc restored",
       {"files.Restore /home/u/.zshrc /home/u/.zshrc.mirap-backup-1"}},
      {"changed, new file's block removed",
       {kProfilePath, "", true},
       {},
       Ok(),
       "write profile: open /home/u/.zshrc: no such file; profile /home/u/.zshrc restored",
       {"profile.RemoveManaged"}},
      {"changed, undo fails",
       {kProfilePath, " ", true},
       {{}, Error("rename: busy")},
       Ok(),
       "write profile: open /home/u/.zshrc: no such file; restore profile /home/u/.zshrc failed: "
       "rename: busy",
       {"profile.RemoveManaged"}},
      {"changed, restore fails",
       {kProfilePath, "/home/u/.zshrc.mirap-backup-1", true},
       {},
       Error("disk full"),
       "write profile: open /home/u/.zshrc: no such file; restore profile /home/u/.zshrc failed: "
       "disk full",
       {"files.Restore /home/u/.zshrc /home/u/.zshrc.mirap-backup-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    out_.clear();
    profile_->State = {c.state, write_error};
    profile_->Removal = c.removal;
    files_->RestoreResult = c.restore;
    auto status = Install(Options("sk-1", "gpt-5"));
    EXPECT_THAT(status, ErrorIs(c.error));
    EXPECT_TRUE(Is(status.error(), ErrorCode::kNotFound));
    std::vector<std::string> undo = Calls("files.");
    for (const std::string& call : Calls("profile.RemoveManaged")) undo.push_back(call);
    EXPECT_EQ(undo, c.undo);
    EXPECT_THAT(Calls("codex."), IsEmpty());
    EXPECT_THAT(out_.str(), Not(::testing::HasSubstr("环境变量已写入")));
  }
}

TEST_F(InstallTest, FailedCodexWriteUndoesBothWrites) {
  const std::string original =
      "write Codex configuration /home/u/.codex/config.toml after profile /home/u/.zshrc "
      "(backup %s): config.toml: disk full";
  auto with_backup = [&](std::string_view backup) {
    return Sprintf(original, std::string(backup));
  };
  struct Case {
    std::string name;
    std::string profile_backup;
    files::WriteState codex_state;
    Outcome<files::RemovalResult> profile_removal;
    Outcome<files::RemovalResult> codex_removal;
    Status restore;
    std::string error;
    std::vector<std::string> undo;  // in order
  };
  const std::string kBackup = "/home/u/.zshrc.mirap-backup-1";
  const std::string kCodexBackup = "/home/u/.codex/config.toml.mirap-backup-1";
  const Case cases[] = {
      {"codex unchanged, new profile",
       "",
       {kCodexPath, "", false},
       {},
       {},
       Ok(),
       with_backup("(none discovered)") + "; profile /home/u/.zshrc restored",
       {"profile.RemoveManaged"}},
      {"codex unchanged, profile restored",
       kBackup,
       {kCodexPath, "", false},
       {},
       {},
       Ok(),
       with_backup(kBackup) + "; profile /home/u/.zshrc restored",
       {"files.Restore /home/u/.zshrc " + kBackup}},
      {"both restored",
       kBackup,
       {kCodexPath, kCodexBackup, true},
       {},
       {},
       Ok(),
       with_backup(kBackup) +
           "; Codex /home/u/.codex/config.toml and profile /home/u/.zshrc restored",
       {"files.Restore /home/u/.codex/config.toml " + kCodexBackup,
        "files.Restore /home/u/.zshrc " + kBackup}},
      {"new codex file, block removed",
       "",
       {kCodexPath, "", true},
       {},
       {},
       Ok(),
       with_backup("(none discovered)") +
           "; Codex /home/u/.codex/config.toml and profile /home/u/.zshrc restored",
       {"codex.RemoveManaged", "profile.RemoveManaged"}},
      {"both undos fail",
       kBackup,
       {kCodexPath, kCodexBackup, true},
       {},
       {},
       Error("read-only"),
       with_backup(kBackup) + "; restore Codex /home/u/.codex/config.toml failed: read-only"
                              "; restore profile /home/u/.zshrc failed: read-only",
       {"files.Restore /home/u/.codex/config.toml " + kCodexBackup,
        "files.Restore /home/u/.zshrc " + kBackup}},
      {"only codex undo fails",
       kBackup,
       {kCodexPath, "", true},
       {},
       {{}, Error("locked")},
       Ok(),
       with_backup(kBackup) + "; restore Codex /home/u/.codex/config.toml failed: locked",
       {"codex.RemoveManaged", "files.Restore /home/u/.zshrc " + kBackup}},
      {"only profile undo fails",
       "",
       {kCodexPath, kCodexBackup, true},
       {{}, Error("locked")},
       {},
       Ok(),
       with_backup("(none discovered)") + "; restore profile /home/u/.zshrc failed: locked",
       {"files.Restore /home/u/.codex/config.toml " + kCodexBackup, "profile.RemoveManaged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    out_.clear();
    profile_->State = {{kProfilePath, c.profile_backup, true}, Ok()};
    profile_->Removal = c.profile_removal;
    codex_->State = {c.codex_state, Error::WithCode(ErrorCode::kExists, "config.toml: disk full")};
    codex_->Removal = c.codex_removal;
    files_->RestoreResult = c.restore;

    auto status = Install(Options("sk-1", "gpt-5"));
    EXPECT_THAT(status, ErrorIs(c.error));
    EXPECT_TRUE(Is(status.error(), ErrorCode::kExists));
    std::vector<std::string> undo;
    for (const std::string& call : log_) {
      if (call.starts_with("files.") || call.ends_with(".RemoveManaged")) undo.push_back(call);
    }
    EXPECT_EQ(undo, c.undo);
    EXPECT_EQ(out_.str(), "已检测到 Codex，跳过 npm 安装\n环境变量已写入：/home/u/.zshrc\n");
  }
}

// Plain writers: the backup is found by listing before and after.
TEST_F(InstallTest, PlainWritersDiscoverTheirBackupByListing) {
  const files::Backup old{"/home/u/.zshrc.mirap-backup-20250101000000", {}};
  const files::Backup fresh{"/home/u/.zshrc.mirap-backup-20260101000000", {}};
  auto plain = std::make_shared<FakeProfile>(&log_, kProfilePath);
  Dependencies d = Deps();
  d.Profile = plain;

  files_->Lists[kProfilePath] = {old};
  plain->OnWrite = [&] { files_->Lists[kProfilePath] = {fresh, old}; };
  auto written = writeProfileWithBackup(d, "sk-1");
  EXPECT_THAT(written.Done, IsOk());
  EXPECT_EQ(written.Value, (files::WriteState{kProfilePath, fresh.Path, true}));
  EXPECT_THAT(log_, ElementsAre("files.ListBackups /home/u/.zshrc", "profile.Write sk-1",
                                "files.ListBackups /home/u/.zshrc"));

  // No new backup: the file did not exist before.
  plain->OnWrite = nullptr;
  files_->Lists[kProfilePath] = {old};
  written = writeProfileWithBackup(d, "sk-1");
  EXPECT_EQ(written.Value, (files::WriteState{kProfilePath, "", true}));

  // The path the write reports is the one listed and returned.
  plain->WritePath = "/home/u/.zprofile";
  written = writeProfileWithBackup(d, "sk-1");
  EXPECT_EQ(written.Value.Path, "/home/u/.zprofile");
  EXPECT_EQ(log_.back(), "files.ListBackups /home/u/.zprofile");
  plain->WritePath.reset();

  // Without a store nothing is listed.
  d.Files = nullptr;
  log_.clear();
  written = writeProfileWithBackup(d, "sk-1");
  EXPECT_EQ(written.Value, (files::WriteState{kProfilePath, "", true}));
  EXPECT_THAT(log_, ElementsAre("profile.Write sk-1"));
}

TEST_F(InstallTest, PlainWriterFailures) {
  auto plain = std::make_shared<FakeCodex>(&log_, kCodexPath);
  Dependencies d = Deps();
  d.Codex = plain;

  files_->ListErrors.emplace(kCodexPath, Error("readdir: denied"));
  auto written = writeCodexWithBackup(d, "gpt-5");
  EXPECT_THAT(written.Done, ErrorIs("readdir: denied"));
  EXPECT_EQ(written.Value, (files::WriteState{kCodexPath, "", false}));
  EXPECT_THAT(Calls("codex."), IsEmpty());

  // A listing that fails only after the write: the file may have changed.
  files_->ListErrors.clear();
  plain->OnWrite = [&] { files_->ListErrors.emplace(kCodexPath, Error("readdir: denied")); };
  written = writeCodexWithBackup(d, "gpt-5");
  EXPECT_THAT(written.Done, ErrorIs("readdir: denied"));
  EXPECT_EQ(written.Value, (files::WriteState{kCodexPath, "", true}));

  files_->ListErrors.clear();
  plain->OnWrite = nullptr;
  plain->WriteStatus = Error("disk full");
  written = writeCodexWithBackup(d, "gpt-5");
  EXPECT_THAT(written.Done, ErrorIs("disk full"));
  EXPECT_EQ(written.Value, (files::WriteState{kCodexPath, "", false}));
}

TEST_F(InstallTest, UndoNeedsItsCollaborators) {
  Dependencies d = Deps();
  d.Files = nullptr;
  d.Profile = nullptr;
  d.Codex = nullptr;
  EXPECT_THAT(rollbackProfileWrite(d, kProfilePath, "b"), ErrorIs("backup store is unavailable"));
  EXPECT_THAT(rollbackCodexWrite(d, kCodexPath, "b"), ErrorIs("backup store is unavailable"));
  EXPECT_THAT(rollbackProfileWrite(d, kProfilePath, " "), ErrorIs("profile writer is unavailable"));
  EXPECT_THAT(rollbackCodexWrite(d, kCodexPath, ""), ErrorIs("配置写入器不可用：Codex"));
}

// A path is returned as it is; text made of blanks counts as no backup, the same reading of blank
// as in the undo.
TEST(DisplayBackupTest, BlankMeansNoneDiscovered) {
  EXPECT_EQ(displayBackup(""), "(none discovered)");
  EXPECT_EQ(displayBackup(" \t"), "(none discovered)");
  EXPECT_EQ(displayBackup("/h/.zshrc.mirap-backup-1"), "/h/.zshrc.mirap-backup-1");
}

TEST(ManagedProfileKeyTest, OnlyWritersThatCanTellGiveAKey) {
  CallLog log;
  EXPECT_THAT(managedProfileKey(nullptr), vorlan::test_support::HasValue(std::nullopt));
  FakeProfile plain(&log, kProfilePath);
  EXPECT_THAT(managedProfileKey(&plain), vorlan::test_support::HasValue(std::nullopt));
  FakeRichProfile rich(&log, kProfilePath);
  rich.StoredKey = std::optional<std::string>("sk-stored");
  EXPECT_THAT(managedProfileKey(&rich),
              vorlan::test_support::HasValue(std::optional<std::string>("sk-stored")));
}

// The ending is the same for each outcome; the opening changes when plugins were removed.
// Installed plugins alone do not alter it, so the first two results are equal. Removal alone says
// that the configuration is done, not the installation.
TEST(CompletionLineTest, NamesWhatThePluginStepsDid) {
  const std::string tail = "请在启动 Codex 的同一环境重新加载 profile，并完全退出后重启 Codex。";
  EXPECT_EQ(completionLine(PluginInstalls::kNone, PluginRemovals::kNone), "安装完成。" + tail);
  EXPECT_EQ(completionLine(PluginInstalls::kSome, PluginRemovals::kNone), "安装完成。" + tail);
  EXPECT_EQ(completionLine(PluginInstalls::kSome, PluginRemovals::kSome),
            "安装完成，插件安装和卸载完成。" + tail);
  EXPECT_EQ(completionLine(PluginInstalls::kNone, PluginRemovals::kSome),
            "配置完成，插件卸载完成。" + tail);
}

}  // namespace
}  // namespace vorlan::app
