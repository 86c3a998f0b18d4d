// The interactive installer (vorlan with no arguments) on a pseudo-terminal,
// against the loopback catalog: the secret key question, the arrow-key model
// choice, a kept key, and the ways the model question can fail.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"
#include "vorlan/build_settings.h"

namespace vorlan::test_support {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr PtySession::Duration kStep{20000};
const std::vector<std::string> kCatalogModels = {"gpt-6", "gpt-6-mini", "gpt-5.6-codex",
                                                 "sora-gpt-6"};
const std::string kNewKeyLabel = "Mirap API Key（直接回车保留当前 Key）：";
const std::string kModelLabel = "Codex 模型 ID（必填）：";
const std::string kCompleted =
    "安装完成。请在启动 Codex 的同一环境重新加载 profile，并完全退出后重启 Codex。";

int ExitStatus(PtySession& pty) {
  const std::optional<int> status = pty.Wait(kStep);
  if (!status || !WIFEXITED(*status)) return -1;
  return WEXITSTATUS(*status);
}

class InteractiveInstallTest : public ::testing::Test {
 protected:
  InteractiveInstallTest() : catalog_(kKey, kCatalogModels) {
    sandbox_.UseCatalog(catalog_);
    sandbox_.AddSecret(kKey);
    // The installer asks the Codex CLI for its plugins, and the CLI refuses
    // a CODEX_HOME that does not exist.
    std::filesystem::create_directories(sandbox_.CodexHome());
  }

  // Nothing but the empty Codex home that the test made.
  void ExpectNothingWritten() const {
    EXPECT_THAT(ListDir(sandbox_.Home()), ElementsAre(".codex"));
    EXPECT_THAT(ListDir(sandbox_.CodexHome()), IsEmpty());
  }

  // Reads up to `marker`, keeping the whole transcript for the secret scan.
  std::string Until(const std::string& marker) {
    const std::string text = pty_->ReadUntil(marker, kStep);
    transcript_ += text;
    return text;
  }

  // The plugin question comes last, when the build plans plugins; Enter with
  // nothing ticked installs none.
  void SkipPlugins() {
    const auto deadline = std::chrono::steady_clock::now() + kStep;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
      seen += pty_->ReadFor(PtySession::Duration(100));
      if (seen.find("环境变量已写入：") != std::string::npos) break;
      if (seen.find("可选插件：") != std::string::npos &&
          seen.find("Ctrl-C 取消") != std::string::npos) {
        pty_->Type(keys::kEnter);
        break;
      }
    }
    transcript_ += seen;
  }

  // The rest of the run and its exit status.
  int Finish() {
    transcript_ += pty_->ReadToEnd(kStep);
    const int status = ExitStatus(*pty_);
    sandbox_.ExpectNoSecret(transcript_, "the terminal");
    return status;
  }

  static constexpr const char* kKey = "sk-e2e-typed-secret";
  Sandbox sandbox_;
  CatalogServer catalog_;
  std::unique_ptr<PtySession> pty_;
  std::string transcript_;
};

TEST_F(InteractiveInstallTest, TypedKeyIsNotEchoedAndArrowsChooseTheModel) {
  pty_ = sandbox_.Spawn({});
  EXPECT_THAT(Until(kNewKeyLabel),
              HasSubstr("Mirap AI CLI 交互式安装器\r\n支持的工具：\r\n  1) OpenAI Codex CLI\r\n"));
  pty_->Type(std::string(kKey) + "\r");

  const std::string menu = Until("  gpt-5.6-codex");
  EXPECT_THAT(menu, HasSubstr(kModelLabel));
  EXPECT_THAT(menu, HasSubstr("> gpt-6\r\n"));
  // The filter drops the video model the catalog also lists.
  pty_->Type(keys::kDown);
  pty_->Type(keys::kDown);
  Until("> gpt-5.6-codex");
  pty_->Type(keys::kEnter);
  SkipPlugins();

  EXPECT_EQ(Finish(), 0) << transcript_;
  EXPECT_THAT(transcript_, Not(HasSubstr("sora")));
  EXPECT_THAT(transcript_, HasSubstr("环境变量已写入：" + sandbox_.Profile()));
  EXPECT_THAT(transcript_, HasSubstr(kCompleted));
  EXPECT_EQ(catalog_.Requests(), 1);
  EXPECT_EQ(ReadFile(sandbox_.Profile()), FreshProfile(std::string("'") + kKey + "'"));
  EXPECT_EQ(ReadFile(sandbox_.Config()), FreshConfig("gpt-5.6-codex"));
}

TEST_F(InteractiveInstallTest, EnterKeepsTheStoredKey) {
  ASSERT_EQ(sandbox_.Run({"--api-key", kKey, "--model", "gpt-6-mini"}).ExitStatus, 0);
  const std::string profile = ReadFile(sandbox_.Profile());

  pty_ = sandbox_.Spawn({});
  Until("Mirap API Key（直接回车保留已保存的 Key）：");
  pty_->Type(keys::kEnter);
  EXPECT_THAT(Until("  gpt-5.6-codex"), HasSubstr("已保留已保存的 API Key。"));
  pty_->Type(keys::kUp);
  Until("> gpt-5.6-codex");
  pty_->Type(keys::kEnter);
  SkipPlugins();

  EXPECT_EQ(Finish(), 0) << transcript_;
  EXPECT_EQ(ReadFile(sandbox_.Profile()), profile);
  EXPECT_THAT(ReadFile(sandbox_.Config()), HasSubstr("\nmodel = \"gpt-5.6-codex\"\n"));
}

TEST_F(InteractiveInstallTest, RejectedKeyEndsTheRunWithoutWriting) {
  sandbox_.AddSecret("sk-e2e-wrong");
  pty_ = sandbox_.Spawn({});
  Until(kNewKeyLabel);
  pty_->Type("sk-e2e-wrong\r");

  EXPECT_EQ(Finish(), 1);
  EXPECT_THAT(transcript_, HasSubstr("模型目录拒绝了 Mirap API Key，请检查后重试\r\n"));
  EXPECT_THAT(transcript_, Not(HasSubstr(kModelLabel)));
  ExpectNothingWritten();
}

TEST_F(InteractiveInstallTest, UnreachableCatalogAsksForTheModelAsText) {
  sandbox_.UseCatalog(catalog_.CAFile(), UnreachableConnectTo());
  pty_ = sandbox_.Spawn({});
  Until(kNewKeyLabel);
  pty_->Type(std::string(kKey) + "\r");
  EXPECT_THAT(Until(kModelLabel), HasSubstr("无法读取当前 Codex 模型目录："));
  pty_->Type("gpt-6-typed\r");
  SkipPlugins();

  EXPECT_EQ(Finish(), 0) << transcript_;
  EXPECT_EQ(catalog_.Requests(), 0);
  EXPECT_EQ(ReadFile(sandbox_.Config()), FreshConfig("gpt-6-typed"));
}

TEST_F(InteractiveInstallTest, BlankModelAnswerIsRefused) {
  sandbox_.UseCatalog(catalog_.CAFile(), UnreachableConnectTo());
  pty_ = sandbox_.Spawn({});
  Until(kNewKeyLabel);
  pty_->Type(std::string(kKey) + "\r");
  Until(kModelLabel);
  pty_->Type("   \r");

  EXPECT_EQ(Finish(), 1);
  EXPECT_THAT(transcript_, HasSubstr("模型 ID 不能为空\r\n"));
  ExpectNothingWritten();
}

TEST_F(InteractiveInstallTest, CtrlCInTheMenuCancelsAndGivesTheTerminalBack) {
  pty_ = sandbox_.Spawn({});
  Until(kNewKeyLabel);
  pty_->Type(std::string(kKey) + "\r");
  Until("  gpt-5.6-codex");
  pty_->Type(keys::kCtrlC);

  EXPECT_EQ(Finish(), 1);
  EXPECT_THAT(transcript_, HasSubstr("selection canceled\r\n"));
  ExpectNothingWritten();
  // Echo off for the key and raw mode for the menu were both undone.
  EXPECT_EQ(pty_->Mode(), pty_->InitialMode());
}

// Ctrl-Z at the key question and a stop in the model menu, on a terminal of
// five rows: each time the shell gets its terminal back as it was; after fg
// the key stays hidden and the menu comes back as a window of two options
// that follows the cursor.
TEST_F(InteractiveInstallTest, StoppedAndContinuedOnASmallTerminal) {
  pty_ = sandbox_.Spawn({}, {}, {.Rows = 5, .JobControl = true});
  Until(kNewKeyLabel);
  const TerminalFlags quiet = pty_->Mode();
  pty_->Type(keys::kCtrlZ);
  Until(std::string(kJobStopped));
  EXPECT_EQ(pty_->Mode(), pty_->InitialMode());
  pty_->Type("fg\r");
  Until("fg\r\n");
  // Nothing shows that echo is off again; the key is typed once it is.
  const auto deadline = std::chrono::steady_clock::now() + kStep;
  while (pty_->Mode() != quiet && std::chrono::steady_clock::now() < deadline) {
    pty_->ReadFor(PtySession::Duration(10));
  }
  ASSERT_EQ(pty_->Mode(), quiet);
  pty_->Type(std::string(kKey) + "\r");

  EXPECT_THAT(Until("  gpt-6-mini\r\n"), EndsWith("> gpt-6\r\n\x1b[2K\r  gpt-6-mini\r\n"));
  pty_->Type(keys::kUp);
  EXPECT_THAT(Until("> gpt-5.6-codex\r\n"),
              EndsWith("  gpt-6-mini\r\n\x1b[2K\r> gpt-5.6-codex\r\n"));
  pty_->Signal(SIGTSTP);
  Until(std::string(kJobStopped));
  EXPECT_EQ(pty_->Mode(), pty_->InitialMode());
  pty_->Type("fg\r");
  EXPECT_THAT(Until("> gpt-5.6-codex\r\n"), StartsWith("fg\r\n\x1b[2K\r" + kModelLabel));
  pty_->Type(keys::kEnter);
  SkipPlugins();

  EXPECT_EQ(Finish(), 0) << transcript_;
  EXPECT_EQ(ReadFile(sandbox_.Config()), FreshConfig("gpt-5.6-codex"));
  EXPECT_EQ(pty_->Mode(), pty_->InitialMode());
}

// Without a terminal the same installer reads its answers from standard
// input, shows numbered lists, and keeps its notices on the error stream.
TEST(PipedInstallerTest, AnswersComeFromStandardInput) {
  CatalogServer catalog("sk-e2e-piped", kCatalogModels);
  for (const bool reachable : {true, false}) {
    Sandbox sandbox;
    std::filesystem::create_directories(sandbox.CodexHome());
    sandbox.AddSecret("sk-e2e-piped");
    const std::string header =
        "Mirap AI CLI 交互式安装器\n支持的工具：\n  1) OpenAI Codex CLI\n" + kNewKeyLabel + "\n";
    const std::string written = "环境变量已写入：" + sandbox.Profile() + "\nCodex 配置已写入：" +
                                sandbox.Config() + "\n" + kCompleted + "\n";
    if (reachable) {
      sandbox.UseCatalog(catalog);
    } else {
      sandbox.UseCatalog(catalog.CAFile(), UnreachableConnectTo());
    }

    const ProcessResult result =
        sandbox.Run({}, reachable ? "sk-e2e-piped\n3\n\n" : "sk-e2e-piped\ngpt-6-typed\n\n");

    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_THAT(result.Out, EndsWith(written));
    // The plugin question comes last; the mirror adds its own plugins to
    // the built-in one when it can be read.
    const std::string git = std::string("https://") + settings::kGitHost;
    const std::string plugins =
        "  1) Superpowers (superpowers) [v7.0.1 @ superpowers-dev] " + git +
        "/vorlan/superpowers @ v7.0.1\n" +
        (reachable ? "  2) github (github) [main @ vorlan-openai-curated] " + git +
                         "/vorlan/plugins.git @ main\n"
                   : "") +
        "可选插件：（输入编号，逗号分隔，回车跳过）：";
    EXPECT_THAT(result.Out, HasSubstr(kModelLabel));
    EXPECT_THAT(result.Out.substr(result.Out.find(kModelLabel)), HasSubstr(plugins));
    if (reachable) {
      EXPECT_THAT(result.Out, StartsWith(header +
                                         "  1) gpt-6\n  2) gpt-6-mini\n"
                                         "  3) gpt-5.6-codex\n" +
                                         kModelLabel));
      EXPECT_EQ(result.Err, "");
      EXPECT_THAT(ReadFile(sandbox.Config()), HasSubstr("\nmodel = \"gpt-5.6-codex\"\n"));
    } else {
      EXPECT_THAT(result.Out, StartsWith(header + kModelLabel));
      // One notice line naming the request, one for the mirror; the rest is
      // the transport's words.
      const std::size_t second = result.Err.find('\n') + 1;
      EXPECT_THAT(result.Err.substr(0, second),
                  StartsWith("无法读取当前 Codex 模型目录：Get "
                             "\"https://api.mirap.example/v1/models\": "));
      EXPECT_THAT(result.Err.substr(second),
                  StartsWith("无法读取远程插件目录，将使用内置插件清单：load domestic plugin "
                             "marketplace: "));
      EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 2);
      EXPECT_THAT(ReadFile(sandbox.Config()), HasSubstr("\nmodel = \"gpt-6-typed\"\n"));
    }
  }
}

}  // namespace
}  // namespace vorlan::test_support
