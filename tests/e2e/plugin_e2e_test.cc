// The plugin command and the installer's plugin steps on the real binary:
// the preset listing and the mirror's adapter against the loopback mirror,
// the real Codex CLI registering that adapter, and a recording stand-in for
// the Codex CLI where a test needs installed plugins or a failing run.
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/support/fake_tool.h"
#include "vorlan/build_settings.h"

namespace vorlan::test_support {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The catalog server is built with this key, the installer is given it, and the sandbox holds it
// as a secret to look for in terminal output.
constexpr const char* kKey = "sk-e2e-plugins";
// Each wait on the terminal gets this much anew, so it bounds one step and not the whole dialogue.
constexpr PtySession::Duration kStep{20000};
const std::string kGit = std::string("https://") + settings::kGitHost;
const std::string kMirror = kGit + "/vorlan/plugins.git";

class PluginCommandTest : public ::testing::Test {
 protected:
  // The Codex home is made up front because the real Codex CLI refuses one that is missing, and
  // the marketplace test runs no install that would create it.
  PluginCommandTest() : catalog_(kKey, {"gpt-6"}) {
    sandbox_.UseCatalog(catalog_);
    sandbox_.AddSecret(kKey);
    std::filesystem::create_directories(sandbox_.CodexHome());
  }
  std::string Adapter() const {
    return sandbox_.CodexHome() + "/vorlan-marketplaces/vorlan-openai-curated";
  }

  // A Codex CLI that appends each command line to Calls() and answers
  // `plugin list --json` with one installed plugin; `plugin add` fails.
  void UseRecordingCodex() {
    // `$*` joins the arguments with spaces, so each call is one line in the log and each pattern
    // is matched against the whole command line. A command with no branch, such as `plugin
    // marketplace add` or `plugin remove`, is still logged and succeeds silently, because a `case`
    // without a match exits 0.
    WriteFakeTool(sandbox_.FakeBinDir(), "codex",
                  "echo \"$*\" >> '" + sandbox_.Join("codex-calls") +
                      "'\n"
                      "case \"$*\" in\n"
                      "  --version) echo codex-cli 0.0.1 ;;\n"
                      "  'plugin --help') echo 'Commands: add list marketplace remove' ;;\n"
                      "  'plugin list --json') echo '{\"installed\": [{\"pluginId\": "
                      "\"docs@m\", \"name\": \"Docs\", \"version\": \"1.0\"}]}' ;;\n"
                      "  'plugin add '*) echo 'no such plugin' >&2; exit 1 ;;\n"
                      "esac\n");
  }
  std::string Calls() const { return ReadFile(sandbox_.Join("codex-calls")); }

  Sandbox sandbox_;
  CatalogServer catalog_;
};

TEST_F(PluginCommandTest, CatalogListsTheBuiltInPresetThenTheMirrorsOwn) {
  const ProcessResult text = sandbox_.Run({"plugin", "catalog"});
  ASSERT_EQ(text.ExitStatus, 0) << text.Err;
  // The last column is plugin@marketplace, which the JSON form splits:
  // `superpowers@superpowers-dev` becomes Plugin `superpowers` and Marketplace `superpowers-dev`.
  EXPECT_EQ(text.Out, "superpowers\tSuperpowers\t" + kGit +
                          "/vorlan/superpowers\tv7.0.1\tsuperpowers@superpowers-dev\n"
                          "github\tgithub\t" +
                          kMirror + "\tmain\tgithub@vorlan-openai-curated\n");
  const ProcessResult json = sandbox_.Run({"plugin", "catalog", "--json"});
  ASSERT_EQ(json.ExitStatus, 0) << json.Err;
  EXPECT_EQ(json.Out, R"([{"ID":"superpowers","DisplayName":"Superpowers","Source":")" + kGit +
                          R"(/vorlan/superpowers","Ref":"v7.0.1","Marketplace":"superpowers-dev",)"
                          R"("Plugin":"superpowers"},{"ID":"github","DisplayName":"github",)"
                          R"("Source":")" +
                          kMirror +
                          R"(","Ref":"main","Marketplace":"vorlan-openai-curated",)"
                          R"("Plugin":"github"}])"
                          "\n");
  // Two requests for two runs: a listing kept on disk by the first run would leave this at 1.
  EXPECT_EQ(catalog_.MirrorRequests(), 2);

  // This reroutes the sandbox for good, so it has to follow the runs that need the mirror.
  sandbox_.UseCatalog(catalog_.CAFile(), UnreachableConnectTo());
  const ProcessResult unreachable = sandbox_.Run({"plugin", "catalog"});
  EXPECT_EQ(unreachable.ExitStatus, 1);
  // Even the built-in preset is held back: the listing is printed whole or not at all.
  EXPECT_EQ(unreachable.Out, "");
  EXPECT_THAT(unreachable.Err, StartsWith("load domestic plugin marketplace: "));
}

// The real Codex CLI is handed the adapter, not the mirror's address.
TEST_F(PluginCommandTest, AddingTheMirrorRegistersTheAdapterWithCodex) {
  // The blanks around the address are deliberate. It must still be recognised as the mirror, or no
  // adapter would be written for the check below.
  const ProcessResult added =
      sandbox_.Run({"plugin", "marketplace", "add", " " + kMirror + " ", "--ref", "main"});
  ASSERT_EQ(added.ExitStatus, 0) << added.Err;
  EXPECT_TRUE(std::filesystem::is_regular_file(Adapter() + "/.agents/plugins/marketplace.json"));

  const ProcessResult listed = sandbox_.Run({"plugin", "marketplace", "list"});
  ASSERT_EQ(listed.ExitStatus, 0) << listed.Err;
  // Both streams are joined so that the check does not depend on which one the Codex CLI lists to.
  EXPECT_THAT(listed.Out + listed.Err, HasSubstr("vorlan-openai-curated"));

  // The upgrade goes by marketplace name, not address, and must still find its way to the adapter
  // directory.
  const ProcessResult refreshed =
      sandbox_.Run({"plugin", "marketplace", "upgrade", "vorlan-openai-curated"});
  ASSERT_EQ(refreshed.ExitStatus, 0) << refreshed.Err;
  EXPECT_EQ(refreshed.Out, "已刷新插件 marketplace：" + Adapter() + "\n");

  // The address accepted above is now refused because of the flag alone.
  const ProcessResult sparse =
      sandbox_.Run({"plugin", "marketplace", "add", kMirror, "--sparse", "plugins/github"});
  EXPECT_EQ(sparse.ExitStatus, 1);
  EXPECT_EQ(sparse.Err,
            "--sparse is not supported for the built-in domestic marketplace adapter\n");
}

// Two runs share one sandbox: the first is refused before anything is written, the second fails
// only once the configuration is in place. Their order matters, since the first asserts that no
// configuration exists.
TEST_F(PluginCommandTest, ScriptedInstallKeepsTheConfigurationWhenAPluginFails) {
  UseRecordingCodex();
  const ProcessResult result = sandbox_.Run(
      {"install", "--api-key", kKey, "--model", "gpt-6", "--plugin", "github", "--plugin", "x"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err, "unknown plugin preset \"x\"\n");
  // `github` is a valid preset and comes first, yet nothing is written: all the names are checked
  // before the install starts.
  EXPECT_FALSE(std::filesystem::exists(sandbox_.Config()));

  const ProcessResult failed =
      sandbox_.Run({"install", "--api-key", kKey, "--model", "gpt-6", "--plugin", "github"});
  EXPECT_EQ(failed.ExitStatus, 1);
  EXPECT_EQ(failed.Err,
            "no such plugin\n"
            "core Codex configuration completed, but plugin github failed; retry with vorlan "
            "plugin install github: add plugin github after marketplace registration (retry "
            "selector github@vorlan-openai-curated): run Codex plugin command: exit status 1\n");
  EXPECT_EQ(ReadFile(sandbox_.Config()), FreshConfig("gpt-6"));
  EXPECT_EQ(Calls(), "--version\nplugin --help\nplugin marketplace add " + Adapter() +
                         "\nplugin add github@vorlan-openai-curated\n");
}

// With plugins installed, the installer asks what to do; the arrows pick
// the removal, space ticks the plugin and Enter confirms.
TEST_F(PluginCommandTest, InstallerRemovesAPluginChosenOnTheTerminal) {
  UseRecordingCodex();
  std::unique_ptr<PtySession> pty = sandbox_.Spawn({});
  // Each key press follows a wait for the prompt it answers, so that input cannot land in the
  // wrong question.
  std::string transcript = pty->ReadUntil("Mirap API Key（直接回车保留当前 Key）：", kStep);
  pty->Type(std::string(kKey) + "\r");
  transcript += pty->ReadUntil("> gpt-6", kStep);
  pty->Type(keys::kEnter);
  // This entry is drawn below the menu's title, so once it has arrived the title must be in the
  // transcript too.
  transcript += pty->ReadUntil("卸载插件", kStep);
  EXPECT_THAT(transcript, HasSubstr("插件操作："));
  // The cursor starts two rows above the removal entry. The wait that follows includes the `> `
  // marker, which proves the cursor is there before Enter is sent.
  pty->Type(keys::kDown);
  pty->Type(keys::kDown);
  transcript += pty->ReadUntil("> 卸载插件", kStep);
  pty->Type(keys::kEnter);
  transcript += pty->ReadUntil("Docs (Docs) [1.0 @ m]", kStep);
  EXPECT_THAT(transcript, HasSubstr("已安装插件："));
  pty->Type(keys::kSpace);
  // Enter waits until the tick is drawn, so the confirmation cannot overtake the choice.
  transcript += pty->ReadUntil("[x]", kStep);
  pty->Type(keys::kEnter);
  transcript += pty->ReadToEnd(kStep);
  const std::optional<int> status = pty->Wait(kStep);
  ASSERT_TRUE(status && WIFEXITED(*status)) << transcript;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << transcript;
  sandbox_.ExpectNoSecret(transcript, "the terminal");

  // The terminal turns each newline into `\r\n`, unlike the piped output compared in the other
  // tests.
  EXPECT_THAT(transcript, HasSubstr("配置完成，插件卸载完成。请在启动 Codex 的同一环境重新加载 "
                                    "profile，并完全退出后重启 Codex。\r\n"));
  // Only the tail is compared, which leaves room for earlier calls. The version and help probes
  // run again before the removal, and the plugin goes by its ID `docs@m`, not by its display name.
  EXPECT_THAT(Calls(), EndsWith("plugin --help\nplugin list --json\n--version\nplugin --help\n"
                                "plugin remove docs@m\n"));
  EXPECT_EQ(ReadFile(sandbox_.Config()), FreshConfig("gpt-6"));
}

}  // namespace
}  // namespace vorlan::test_support
