// The plugin road with nothing faked but the network: the real Codex CLI
// fetches marketplaces and plugins with git, and git is told to find every
// repository of the built-in Git host in bare repositories made here.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/support/git_repo.h"
#include "vorlan/build_settings.h"

namespace vorlan::testing {
namespace {

using ::testing::Gt;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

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
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    const nlohmann::json json = nlohmann::json::parse(listed.out, nullptr, false);
    EXPECT_TRUE(json.contains("installed")) << listed.out;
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
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  EXPECT_THAT(install.out, HasSubstr("Added marketplace `superpowers-dev` from " + kGitOrigin +
                                     "/vorlan/superpowers#v7.0.1.\n"));
  EXPECT_THAT(install.out, HasSubstr("Added plugin `superpowers` from marketplace "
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
  ASSERT_EQ(removed.exitStatus, 0) << removed.out << removed.err;
  EXPECT_THAT(installed(), IsEmpty());
}

TEST_F(RealPluginTest, InstallsMirrorPresetsFromTheMirrorThroughTheAdapterAndRemovesThem) {
  const ProcessResult catalog = vorlan({"plugin", "catalog"});
  ASSERT_EQ(catalog.exitStatus, 0) << catalog.err;
  EXPECT_THAT(catalog.out, HasSubstr("\nlinear\tlinear\t" + kMirrorURL +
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
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    EXPECT_THAT(mirror_server_.Requests(), Gt(asked));
    EXPECT_THAT(install.out, HasSubstr(want.registered + adapter + ".\n"));
    EXPECT_THAT(install.out, HasSubstr("Added plugin `" + want.id +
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
    ASSERT_EQ(removed.exitStatus, 0) << removed.out << removed.err;
  }
  EXPECT_THAT(installed(), IsEmpty());
}

}  // namespace
}  // namespace vorlan::testing
