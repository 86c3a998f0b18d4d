// The whole job with the real Codex CLI: vorlan installs, a new login shell
// loads the profile, and Codex's requests reach the relay with the key and
// the model. The relay is vorlan-sandbox on port 443 of a private network
// namespace where the built-in host names mean loopback, so no request can
// leave the machine.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/sandbox_process.h"
#include "tests/support/codex_environment.h"
#include "tools/sandbox/request_log.h"
#include "tools/sandbox/responses_service.h"

namespace vorlan::test_support {
namespace {

using sandbox::RecordedRequest;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kKey = "sk-chain-e2e-secret";
constexpr PtySession::Duration kStep{20000};

// A login shell of the user's, as a terminal opens it.
struct Shell {
  std::string program;
  std::vector<std::string> env;  // beyond HOME, PATH and the like
};

class CodexChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateNetworkSkipReason().empty()) GTEST_SKIP() << PrivateNetworkSkipReason();
    relay_ = std::make_unique<SandboxProcess>(
        home_.Join("relay"), std::vector<std::string>{"--key", kKey, "--port", "443"});
    ASSERT_TRUE(relay_->Serving());
    home_.UseCatalog(relay_->CAFile(), "");
    home_.AddSecret(kKey);
    // The installer asks the Codex CLI for its plugins, which refuses a
    // CODEX_HOME that does not exist.
    std::filesystem::create_directories(home_.CodexHome());
    // The account's own Codex, as `npm install --prefix ~/.local` puts it.
    std::filesystem::create_directories(home_.Join("home/.local/bin"));
    std::filesystem::create_symlink(CodexBinDir() + "/codex", home_.Join("home/.local/bin/codex"));
    // As Debian's /etc/skel/.profile: a login bash reads ~/.bashrc only
    // through it, after /etc/profile has set PATH afresh.
    WriteFile(
        home_.Join("home/.profile"),
        "if [ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n"
        "PATH=\"$HOME/.local/bin:$PATH\"\n");
  }

  static Shell Bash() { return {"/bin/bash", {}}; }
  Shell Zsh() const { return {"/usr/bin/zsh", {"ZDOTDIR=" + ZDotDir()}}; }
  std::string ZDotDir() const { return home_.Join("home/.config/zsh"); }

  // `command` in a new login and interactive `shell`, with only what a
  // terminal gives it: the relay's CA is the one thing a user would not
  // have (the real relay's certificate chains to a public root).
  ProcessResult InNewShell(const Shell& shell, const std::string& command) const {
    std::vector<std::string> env = {"HOME=" + home_.Home(),
                                    "SHELL=" + shell.program,
                                    "PATH=" + home_.Join("home/.local/bin") + ":/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    "TERM=dumb",
                                    "SSL_CERT_FILE=" + relay_->CAFile(),
                                    "TMPDIR=" + CodexTempDir(home_.Join("scratch"))};
    env.insert(env.end(), shell.env.begin(), shell.env.end());
    return RunProcess(shell.program, {.Args = {"--login", "-i", "-c", command},
                                      .Env = env,
                                      .WorkingDirectory = home_.Home(),
                                      .Timeout = std::chrono::seconds(120)});
  }

  ProcessResult CodexExec(const Shell& shell) const {
    return InNewShell(shell, "codex exec --skip-git-repo-check 'say hi'");
  }

  ProcessResult Install(const std::vector<std::string>& args,
                        const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> install = {"install"};
    install.insert(install.end(), args.begin(), args.end());
    return home_.Run(install, "", extra);
  }

  // The requests the relay recorded since the last call.
  std::vector<RecordedRequest> NewRequests() {
    Result<std::vector<RecordedRequest>> all = sandbox::ReadRequestLog(relay_->StateDir());
    EXPECT_TRUE(all.has_value()) << all.error().Message();
    if (!all) return {};
    std::vector<RecordedRequest> fresh(all->begin() + static_cast<long>(seen_), all->end());
    seen_ = all->size();
    return fresh;
  }

  // Codex printed the relay's answer to `model`, knew the model from the
  // relay's list, and everything it sent the relay carried the key: the
  // model list and one turn for `model`.
  void ExpectAnswered(const ProcessResult& codex, const std::string& model) {
    EXPECT_EQ(codex.ExitStatus, 0) << codex.Err;
    EXPECT_EQ(codex.Out, sandbox::SandboxAnswer(model) + "\n") << codex.Err;
    EXPECT_THAT(codex.Err, Not(HasSubstr("Model metadata for `" + model + "` not found")));
    const std::vector<RecordedRequest> requests = NewRequests();
    EXPECT_THAT(requests, Each(AnyOf(RecordedRequest{"GET", "/v1/models", true, ""},
                                     RecordedRequest{"POST", "/v1/responses", true, model})));
    EXPECT_THAT(requests, Contains(RecordedRequest{"POST", "/v1/responses", true, model}).Times(1));
    home_.ExpectNoSecret(codex.Out + codex.Err, "Codex's output");
  }

  Sandbox home_;
  std::unique_ptr<SandboxProcess> relay_;
  std::size_t seen_ = 0;
};

TEST_F(CodexChainTest, ScriptedInstallThenALoginBashRunsCodexThroughTheRelay) {
  const ProcessResult install = Install({"--api-key", kKey, "--model", "gpt-6"});
  ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
  // A key given on the command line is taken as given: nothing was asked.
  EXPECT_THAT(NewRequests(), IsEmpty());

  ExpectAnswered(CodexExec(Bash()), "gpt-6");
}

TEST_F(CodexChainTest, ZshWithZdotdirLoadsTheKeyFromThere) {
  const std::vector<std::string> zsh = {"SHELL=/usr/bin/zsh", "ZDOTDIR=" + ZDotDir()};
  const ProcessResult install = Install({"--api-key", kKey, "--model", "gpt-6-mini"}, zsh);
  ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
  ASSERT_TRUE(PathExists(ZDotDir() + "/.zshrc"));
  EXPECT_FALSE(PathExists(home_.Join("home/.zshrc")));

  ExpectAnswered(CodexExec(Zsh()), "gpt-6-mini");
}

TEST_F(CodexChainTest, InteractiveInstallOnATerminalThenCodexUsesThePickedModel) {
  std::unique_ptr<PtySession> pty = home_.Spawn({});
  std::string transcript = pty->ReadUntil("Mirap API Key（直接回车保留当前 Key）：", kStep);
  pty->Type(std::string(kKey) + "\r");
  transcript += pty->ReadUntil("  gpt-5.6-codex", kStep);
  pty->Type(keys::kDown);
  transcript += pty->ReadUntil("> gpt-6-mini", kStep);
  pty->Type(keys::kEnter);
  // The plugin list: Enter with nothing ticked installs none.
  transcript += pty->ReadUntil("可选插件：", kStep);
  transcript += pty->ReadUntil("Ctrl-C 取消", kStep);
  pty->Type(keys::kEnter);
  transcript += pty->ReadToEnd(kStep);
  const std::optional<int> status = pty->Wait(kStep);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << transcript;
  home_.ExpectNoSecret(transcript, "the terminal");
  // The menu came from the relay, asked with the typed key.
  EXPECT_THAT(NewRequests(), Contains(RecordedRequest{"GET", "/v1/models", true, ""}));

  ExpectAnswered(CodexExec(Bash()), "gpt-6-mini");
}

TEST_F(CodexChainTest, UninstallTakesTheKeyAwayAndRestoreBringsItBack) {
  ASSERT_EQ(Install({"--api-key", kKey, "--model", "gpt-6"}).ExitStatus, 0);
  ExpectAnswered(CodexExec(Bash()), "gpt-6");

  const ProcessResult uninstall = home_.Run({"uninstall", "--yes"});
  ASSERT_EQ(uninstall.ExitStatus, 0) << uninstall.Out << uninstall.Err;
  EXPECT_EQ(InNewShell(Bash(), "echo \"${MIRAP_API_KEY-no key}\"").Out, "no key\n");
  const ProcessResult without = CodexExec(Bash());
  EXPECT_NE(without.ExitStatus, 0);
  EXPECT_EQ(without.Out, "");
  // Without the managed config.toml, Codex is back on its own provider.
  EXPECT_THAT(without.Err, HasSubstr("Not logged in"));
  EXPECT_THAT(NewRequests(), Each(Field(&RecordedRequest::KeyMatched, false)));

  const ProcessResult restore = home_.Run({"restore", "--latest"});
  ASSERT_EQ(restore.ExitStatus, 0) << restore.Out << restore.Err;
  ExpectAnswered(CodexExec(Bash()), "gpt-6");
}

TEST_F(CodexChainTest, AKeyTheRelayRefusesEndsInItsUnauthorized) {
  home_.AddSecret("sk-chain-e2e-wrong");
  ASSERT_EQ(Install({"--api-key", "sk-chain-e2e-wrong", "--model", "gpt-6"}).ExitStatus, 0);

  const ProcessResult codex = CodexExec(Bash());
  EXPECT_EQ(codex.ExitStatus, 1);
  EXPECT_EQ(codex.Out, "");
  EXPECT_THAT(codex.Err, HasSubstr("unexpected status 401 Unauthorized: Incorrect API key "
                                   "provided., url: https://api.mirap.example/v1/responses"));
  EXPECT_THAT(codex.Err, Not(HasSubstr(sandbox::SandboxAnswer("gpt-6"))));
  const std::vector<RecordedRequest> requests = NewRequests();
  EXPECT_THAT(requests, Contains(RecordedRequest{"POST", "/v1/responses", false, "gpt-6"}));
  EXPECT_THAT(requests, Each(AnyOf(RecordedRequest{"GET", "/v1/models", false, ""},
                                   RecordedRequest{"POST", "/v1/responses", false, "gpt-6"})));
  home_.ExpectNoSecret(codex.Out + codex.Err, "Codex's output");
}

}  // namespace
}  // namespace vorlan::test_support
