// The plugin road with nothing faked but the network: the real Codex CLI
// fetches marketplaces and plugins with git, and git is told to find every
// repository of the built-in Git host in bare repositories made here.
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/support/git_repo.h"
#include "vorlan/build_settings.h"

namespace vorlan::test_support {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::StartsWith;

const std::string kGitOrigin = std::string("https://") + settings::kGitHost;
const std::string kMirrorURL = kGitOrigin + "/vorlan/plugins.git";

// The mirror names its plugins in both forms a local source takes.
constexpr std::string_view kMirrorManifest = R"({
  "name": "openai-curated",
  "interface": {"displayName": "OpenAI Curated"},
  "plugins": [
    {"name": "github", "source": "./plugins/github", "description": "Work with GitHub"},
    {"name": "linear", "source": {"source": "local", "path": "plugins/linear"}}
  ]
})";

// A plugin as the Codex CLI installs it: its manifest and one skill.
void WritePlugin(const GitWorkTree& tree, const std::string& dir, const std::string& name,
                 const std::string& version) {
  tree.Write(dir + "/.codex-plugin/plugin.json",
             R"({"name": ")" + name + R"(", "version": ")" + version + R"("})");
  tree.Write(dir + "/skills/work/SKILL.md", "---\nname: work\ndescription: How " + name +
                                                " works\n---\nVersion " + version + ".\n");
}

class RealPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PathExists(CodexBinDir() + "/codex")) << "run scripts/setup";
    git_env_ = GitURLRewriteEnv(kGitOrigin + "/", sandbox_.Join("git"));

    // The released tag is what an install must get; main has moved on.
    const GitWorkTree superpowers(sandbox_.Join("work/superpowers"));
    superpowers.Write(".agents/plugins/marketplace.json",
                      R"({"name": "superpowers-dev", "plugins": [)"
                      R"({"name": "superpowers", "source": "./"}]})");
    WritePlugin(superpowers, ".", "superpowers", "7.0.1");
    superpowers.Commit("Superpowers 7.0.1");
    superpowers.Tag("v7.0.1");
    WritePlugin(superpowers, ".", "superpowers", "7.1.0");
    superpowers.Commit("Start 7.1.0");
    superpowers.PublishBare(sandbox_.Join("git/vorlan/superpowers"));

    const GitWorkTree mirror(sandbox_.Join("work/plugins"));
    mirror.Write(".agents/plugins/marketplace.json", kMirrorManifest);
    WritePlugin(mirror, "plugins/github", "github", "2.3.0");
    WritePlugin(mirror, "plugins/linear", "linear", "0.4.1");
    mirror.Commit("Mirror the curated plugins");
    mirror.PublishBare(sandbox_.Join("git/vorlan/plugins.git"));

    sandbox_.UseCatalog(mirror_server_.CAFile(), mirror_server_.ConnectTo());
    // As an install leaves it: the Codex CLI refuses a home that is missing.
    std::filesystem::create_directories(sandbox_.CodexHome());
  }

  ProcessResult vorlan(const std::vector<std::string>& args) const {
    return sandbox_.Run(args, "", git_env_);
  }

  // What `codex plugin list --json` reports as installed, by plugin ID.
  std::map<std::string, nlohmann::json> installed() const {
    const ProcessResult listed =
        sandbox_.RunTool(CodexBinDir() + "/codex", {"plugin", "list", "--json"}, git_env_);
    EXPECT_EQ(listed.ExitStatus, 0) << listed.Err;
    const nlohmann::json json = nlohmann::json::parse(listed.Out, nullptr, false);
    EXPECT_TRUE(json.contains("installed")) << listed.Out;
    std::map<std::string, nlohmann::json> plugins;
    if (!json.contains("installed")) return plugins;
    for (const nlohmann::json& plugin : json["installed"]) {
      if (plugin.value("installed", false)) plugins[plugin.value("pluginId", "")] = plugin;
    }
    return plugins;
  }

  Sandbox sandbox_;
  MirrorServer mirror_server_{std::string(kMirrorManifest)};
  std::vector<std::string> git_env_;
};

TEST_F(RealPluginTest, InstallsTheBuiltInPresetAtItsTagAndRemovesIt) {
  const ProcessResult install = vorlan({"plugin", "install", "superpowers"});
  ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
  EXPECT_THAT(install.Out, HasSubstr("Added marketplace `superpowers-dev` from " + kGitOrigin +
                                     "/vorlan/superpowers#v7.0.1.\n"));
  EXPECT_THAT(install.Out, HasSubstr("Added plugin `superpowers` from marketplace "
                                     "`superpowers-dev`.\n"));
  // A built-in preset is found without asking the mirror.
  EXPECT_EQ(mirror_server_.Requests(), 0);

  const std::map<std::string, nlohmann::json> plugins = installed();
  ASSERT_EQ(plugins.size(), 1U);
  ASSERT_TRUE(plugins.contains("superpowers@superpowers-dev"));
  const nlohmann::json& plugin = plugins.at("superpowers@superpowers-dev");
  EXPECT_EQ(plugin["version"], "7.0.1");
  EXPECT_EQ(
      plugin["marketplaceSource"],
      nlohmann::json({{"sourceType", "git"}, {"source", kGitOrigin + "/vorlan/superpowers"}}));

  const ProcessResult removed = vorlan({"plugin", "remove", "superpowers@superpowers-dev"});
  ASSERT_EQ(removed.ExitStatus, 0) << removed.Out << removed.Err;
  EXPECT_THAT(installed(), IsEmpty());
}

TEST_F(RealPluginTest, InstallsMirrorPresetsFromTheMirrorThroughTheAdapterAndRemovesThem) {
  const ProcessResult catalog = vorlan({"plugin", "catalog"});
  ASSERT_EQ(catalog.ExitStatus, 0) << catalog.Err;
  EXPECT_THAT(catalog.Out, HasSubstr("\nlinear\tlinear\t" + kMirrorURL +
                                     "\tmain\tlinear@vorlan-openai-curated\n"));

  struct Want {
    std::string id;
    std::string version;
    std::string path;
    std::string registered;  // how the Codex CLI tells of the adapter
  };
  const std::string adapter = sandbox_.CodexHome() + "/vorlan-marketplaces/vorlan-openai-curated";
  const std::vector<Want> wanted = {
      {"github", "2.3.0", "plugins/github", "Added marketplace `vorlan-openai-curated` from "},
      {"linear", "0.4.1", "plugins/linear",
       "Marketplace `vorlan-openai-curated` is already added from "}};
  for (const Want& want : wanted) {
    const int asked = mirror_server_.Requests();
    const ProcessResult install = vorlan({"plugin", "install", want.id});
    ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
    EXPECT_THAT(mirror_server_.Requests(), Gt(asked));
    EXPECT_THAT(install.Out, HasSubstr(want.registered + adapter + ".\n"));
    EXPECT_THAT(install.Out, HasSubstr("Added plugin `" + want.id +
                                       "` from marketplace `vorlan-openai-curated`.\n"));
  }

  const std::map<std::string, nlohmann::json> plugins = installed();
  ASSERT_EQ(plugins.size(), wanted.size());
  for (const Want& want : wanted) {
    const std::string id = want.id + "@vorlan-openai-curated";
    ASSERT_TRUE(plugins.contains(id)) << id;
    EXPECT_EQ(plugins.at(id)["version"], want.version) << id;
    // Fetched by git from the mirror, not copied out of the adapter.
    EXPECT_EQ(
        plugins.at(id)["source"],
        nlohmann::json(
            {{"source", "git-subdir"}, {"url", kMirrorURL}, {"path", want.path}, {"ref", "main"}}))
        << id;
  }

  for (const Want& want : wanted) {
    const ProcessResult removed =
        vorlan({"plugin", "remove", want.id, "--marketplace", "vorlan-openai-curated"});
    ASSERT_EQ(removed.ExitStatus, 0) << removed.Out << removed.Err;
  }
  EXPECT_THAT(installed(), IsEmpty());
}

// The interactive installer against the same repositories, with the model
// catalog served beside the mirror.
class RealInstallerPluginTest : public RealPluginTest {
 protected:
  static constexpr const char* kKey = "sk-e2e-real-plugins";
  static constexpr PtySession::Duration kStep{20000};
  static constexpr const char* kMultiHint = "↑/↓ 移动，空格选择，Enter 确认，Ctrl-C 取消";

  void SetUp() override {
    RealPluginTest::SetUp();
    sandbox_.UseCatalog(catalog_);
    sandbox_.AddSecret(kKey);
  }

  // Starts the installer and answers the key and model questions: `key` is
  // typed, or Enter keeps the key the profile already has.
  void StartAndChooseModel(const std::string& key_label, const std::string& key) {
    pty_ = sandbox_.Spawn({}, git_env_);
    Until(key_label);
    pty_->Type(key + "\r");
    Until("> gpt-6");
    pty_->Type(keys::kEnter);
  }

  // One row of a menu as the selector draws it.
  static std::string Row(const std::string& text) { return "\x1b[2K\r" + text + "\r\n"; }

  std::string Until(const std::string& marker) {
    const std::string text = pty_->ReadUntil(marker, kStep);
    transcript_ += text;
    return text;
  }

  // Moves down `rows` rows and ticks the row reached, waiting for the tick.
  void Tick(int rows, const std::string& ticked_row) {
    for (int i = 0; i < rows; ++i) pty_->Type(keys::kDown);
    pty_->Type(keys::kSpace);
    Until("> [x] " + ticked_row);
  }

  // The rest of the run; the installer's exit status, -1 when it did not exit.
  int Finish() {
    transcript_ += pty_->ReadToEnd(kStep);
    const std::optional<int> status = pty_->Wait(kStep);
    sandbox_.ExpectNoSecret(transcript_, "the terminal");
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  CatalogServer catalog_{kKey, {"gpt-6"}, std::string(kMirrorManifest)};
  std::unique_ptr<PtySession> pty_;
  std::string transcript_;
};

TEST_F(RealInstallerPluginTest, InstallsChosenPresetsThenRemovesThemOnTheNextRun) {
  StartAndChooseModel("Mirap API Key（直接回车保留当前 Key）：", kKey);
  // Nothing is installed yet, so the installer offers the presets at once:
  // the built-in one, then the mirror's.
  const std::string offered = Until(Row("  [ ] linear (linear) [main @ vorlan-openai-curated]"));
  EXPECT_THAT(offered, Not(HasSubstr("插件操作：")));
  EXPECT_THAT(offered, HasSubstr(Row("可选插件：") + Row(kMultiHint) +
                                 Row("> [ ] Superpowers (superpowers) [v7.0.1 @ superpowers-dev]") +
                                 Row("  [ ] github (github) [main @ vorlan-openai-curated]")));
  Tick(0, "Superpowers");
  Tick(2, "linear");
  pty_->Type(keys::kEnter);
  ASSERT_EQ(Finish(), 0) << transcript_;
  EXPECT_THAT(transcript_, HasSubstr("Added plugin `superpowers` from marketplace "
                                     "`superpowers-dev`.\r\n"));
  EXPECT_THAT(transcript_, HasSubstr("Added plugin `linear` from marketplace "
                                     "`vorlan-openai-curated`.\r\n"));
  EXPECT_THAT(transcript_, Not(HasSubstr("`github`")));
  EXPECT_THAT(transcript_, HasSubstr("安装完成。请在启动 Codex 的同一环境重新加载 profile，"
                                     "并完全退出后重启 Codex。\r\n"));
  // The Codex CLI records its marketplaces after the managed part.
  EXPECT_THAT(ReadFile(sandbox_.Config()), StartsWith(FreshConfig("gpt-6")));

  const std::map<std::string, nlohmann::json> plugins = installed();
  EXPECT_THAT(plugins, ElementsAre(Pair("linear@vorlan-openai-curated", _),
                                   Pair("superpowers@superpowers-dev", _)));
  if (plugins.size() == 2U) {
    EXPECT_EQ(plugins.at("superpowers@superpowers-dev")["version"], "7.0.1");
    EXPECT_EQ(plugins.at("linear@vorlan-openai-curated")["version"], "0.4.1");
  }

  // Now the installer asks what to do, and lists what the Codex CLI has.
  transcript_.clear();
  StartAndChooseModel("Mirap API Key（直接回车保留已保存的 Key）：", "");
  EXPECT_THAT(Until(Row("  卸载插件")), HasSubstr(Row("插件操作：")));
  pty_->Type(keys::kDown);
  pty_->Type(keys::kDown);
  Until("> 卸载插件");
  pty_->Type(keys::kEnter);
  EXPECT_THAT(Until(Row("  [ ] linear (linear) [0.4.1 @ vorlan-openai-curated]")),
              HasSubstr(Row("已安装插件：") + Row(kMultiHint) +
                        Row("> [ ] superpowers (superpowers) [7.0.1 @ superpowers-dev]")));
  Tick(0, "superpowers");
  Tick(1, "linear");
  pty_->Type(keys::kEnter);
  ASSERT_EQ(Finish(), 0) << transcript_;
  EXPECT_THAT(transcript_, HasSubstr("已保留已保存的 API Key。"));
  EXPECT_THAT(transcript_, HasSubstr("配置完成，插件卸载完成。请在启动 Codex 的同一环境重新加载 "
                                     "profile，并完全退出后重启 Codex。\r\n"));
  EXPECT_THAT(installed(), IsEmpty());
  EXPECT_THAT(ReadFile(sandbox_.Config()), StartsWith(FreshConfig("gpt-6")));
}

}  // namespace
}  // namespace vorlan::test_support
