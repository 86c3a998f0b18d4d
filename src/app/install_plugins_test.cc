// The plugin steps of the install workflow: the plan settled before
// anything changes, and the plugin runs after the configuration is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/install_plugin_plan.h"
#include "app/testing/install_test.h"
#include "plugin/preset.h"
#include "tests/support/matchers.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

using test_support::FakeExecutor;
using test_support::InstallTest;
using test_support::kDone;
using test_support::Options;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

// Spelled as the log records it, "run " and then the command line. The host is taken from the
// build settings, so the expectation follows the configured one.
const std::string kSuperpowersAdd = std::string("run codex plugin marketplace add https://") +
                                    settings::kGitHost + "/vorlan/superpowers --ref v7.0.1";
constexpr const char* kSuperpowersPlugin = "run codex plugin add superpowers@superpowers-dev";
// Has to match the removal-only text of completionLine word for word, although the literal is
// broken across two lines there.
constexpr const char* kRemovedDone =
    "配置完成，插件卸载完成。请在启动 Codex 的同一环境重新加载 profile，并完全退出后重启 Codex。";

class InstallPluginsTest : public InstallTest {
 protected:
  // Codex lists one installed plugin, so the installer asks what to do.
  void InstallOne() {
    exec_->Outputs["codex plugin list --json"] =
        R"({"installed": [{"pluginId": "docs@m", "name": "Docs", "version": "1.0"}]})";
  }
  // Answers the installer's key and model questions.
  void AnswerKeyAndModel() {
    // Assigned, not appended, so a test that loops over cases starts each run with a fresh pair of
    // answers.
    prompt_->Secrets = {"sk-new"};
    prompt_->ModelsChosen = {"gpt-5"};
  }
  std::vector<std::string> Questions() const {
    std::vector<std::string> asked;
    // The prefix fits both SelectPluginAction and SelectPlugins, so an empty result means that
    // neither question was asked.
    for (const std::string& call : Calls("prompt.SelectPlugin")) asked.push_back(call);
    return asked;
  }
};

TEST_F(InstallPluginsTest, ScriptedPluginsAreCheckedFirstAndInstalledAfterTheWrites) {
  // The first registry.Catalog entry is the plan looking up github, ahead of the Node check; the
  // later two belong to installing it. The padding of the first ID checks trimming.
  ASSERT_THAT(Install(Options("sk-1", "gpt-5", {" superpowers ", "github", "superpowers"})),
              IsOk());
  // Only the mirror's own preset needs its catalog; repeats are kept.
  EXPECT_THAT(log_,
              ElementsAre("registry.Catalog main", "exec node --version", "exec codex --version",
                          "profile.WriteWithBackupState sk-1", "codex.WriteWithBackupState gpt-5",
                          "exec codex plugin --help", kSuperpowersAdd, kSuperpowersPlugin,
                          "registry.Catalog main", "exec codex plugin --help",
                          "registry.Catalog main", "registry.EnsureMarketplace main",
                          "run codex plugin marketplace add /codex/vorlan-marketplaces/curated",
                          "run codex plugin add github@vorlan-openai-curated",
                          "exec codex plugin --help", kSuperpowersAdd, kSuperpowersPlugin));
  // The two lines must be adjacent, which shows that the plugin steps print nothing to out_
  // between them.
  EXPECT_THAT(out_.str(), ::testing::EndsWith(std::string("Codex 配置已写入：") +
                                              test_support::kCodexPath + "\n" + kDone + "\n"));
}

// Unknown IDs and an unreadable mirror end the install before any tool
// check, question or write; the mirror's failure is not papered over.
TEST_F(InstallPluginsTest, PluginFlagsAreCheckedBeforeAnythingChanges) {
  struct Case {
    std::string name;
    std::vector<std::string> ids;
    Result<plugin::MarketplaceCatalog> mirror;
    std::string error;
  };
  // In the first case a good ID precedes the bad one, so the whole list has to be checked before
  // anything is installed. The error quotes "docs" without its padding, as the ID is trimmed
  // before the lookup.
  const Case cases[] = {
      {"unknown ID",
       {"superpowers", " docs "},
       test_support::MirrorCatalog(),
       R"(unknown plugin preset "docs")"},
      {"mirror unreadable",
       {"github"},
       Error("fetch plugin marketplace: connection refused"),
       "fetch plugin marketplace: connection refused"},
  };
  for (const Case& c : cases) {
    for (const bool interactive : {false, true}) {
      SCOPED_TRACE(c.name + (interactive ? ", interactive" : ""));
      log_.clear();
      registry_->CatalogAnswer = c.mirror;
      AnswerKeyAndModel();
      EXPECT_THAT(Install(Options(interactive ? "" : "sk-1", "gpt-5", c.ids, interactive)),
                  ErrorIs(c.error));
      // An empty err_ shows that the fallback notice was not printed, in the interactive runs as
      // well, because the IDs were given.
      EXPECT_EQ(err_.str(), "");
      EXPECT_THAT(Calls("profile.Write"), IsEmpty());
      EXPECT_THAT(Calls("exec codex"), IsEmpty());
      EXPECT_THAT(Questions(), IsEmpty());
      // Only the scripted run can expect nothing but the catalog read. The interactive one checks
      // Node and asks for the key and the model before the plan is resolved.
      if (!interactive) {
        EXPECT_THAT(log_, ElementsAre("registry.Catalog main"));
      }
    }
  }
}

TEST_F(InstallPluginsTest, FailedPluginStepsKeepTheConfigurationAndSayHowToRetry) {
  // RunResults is keyed by the command line alone, so the four characters of "run " are cut off.
  exec_->RunResults[kSuperpowersAdd.substr(4)] = Error("exit status 1");
  EXPECT_THAT(Install(Options("sk-1", "gpt-5", {"superpowers", "github"})),
              ErrorIs("core Codex configuration completed, but plugin superpowers failed; retry "
                      "with vorlan plugin install superpowers: run Codex plugin command: exit "
                      "status 1"));
  // github comes second in the list and leaves no entry, since the loop ends at the first failure.
  EXPECT_THAT(Calls("run "), ElementsAre(kSuperpowersAdd));
  EXPECT_THAT(Calls("codex.Write"), ElementsAre("codex.WriteWithBackupState gpt-5"));
  EXPECT_THAT(Calls("files."), IsEmpty());  // nothing was undone

  // Cleared so that the last check sees the configuration write of the second run only.
  log_.clear();
  InstallOne();
  AnswerKeyAndModel();
  prompt_->Actions = {ui::PluginAction::kUninstall};
  // The inner list is one answer to SelectPlugins, the IDs picked on that screen. A later test
  // puts an Error in its place to refuse the selection.
  prompt_->Plugins = {std::vector<std::string>{"docs@m"}};
  exec_->RunResults["codex plugin remove docs@m"] = Error("exit status 3");
  EXPECT_THAT(Install(Options("", "", {}, true)),
              ErrorIs("core Codex configuration completed, but plugin docs@m removal failed; "
                      "retry with vorlan plugin remove docs@m: run Codex plugin command: exit "
                      "status 3"));
  EXPECT_THAT(Calls("codex.Write"), ElementsAre("codex.WriteWithBackupState gpt-5"));
}

// Which questions the installer asks, from what the Codex CLI reports.
TEST_F(InstallPluginsTest, InstallerQuestionsFollowWhatCodexHasInstalled) {
  struct Case {
    std::string name;
    InstallOptions options;
    // Runs after the defaults are restored, so a case states only how it differs from a healthy
    // Codex with nothing installed.
    std::function<void()> setup;
    std::vector<std::string> questions;
  };
  const std::string kChoose = "prompt.SelectPlugins 可选插件：";
  const std::string kAction = "prompt.SelectPluginAction 插件操作：";
  // The first case has a plugin installed and still gets no action question: it is interactive
  // only for want of a key, and options.Interactive is not set.
  const Case cases[] = {
      {"no key anywhere, arguments given",
       Options("", "gpt-5"),
       [this] { InstallOne(); },
       {kChoose}},
      {"Codex missing",
       Options("", "", {}, true),
       [this] { exec_->Paths.erase("codex"); },
       {kChoose}},
      {"no plugin support",
       Options("", "", {}, true),
       [this] {
         // A plugin is listed here too, so the absence of the action question can come only from
         // the help text, which shows no plugin support.
         InstallOne();
         exec_->Outputs["codex plugin --help"] = "Usage: codex plugin add\n";
       },
       {kChoose}},
      {"nothing installed", Options("", "", {}, true), [] {}, {kChoose}},
      {"installed, skip",
       Options("", "", {}, true),
       [this] {
         InstallOne();
         prompt_->Actions = {ui::PluginAction::kSkip};
       },
       {kAction}},
      {"installed, install",
       Options("", "", {}, true),
       [this] {
         // kInstall leaves the switch and goes on to the choice of presets, so both questions
         // appear; kSkip in the case above returns before the second.
         InstallOne();
         prompt_->Actions = {ui::PluginAction::kInstall};
       },
       {kAction, kChoose}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // Rebuilt for each case because a setup may erase a path or replace an output. Otherwise the
    // missing codex of one case would carry over into the next.
    exec_ = FakeExecutor::Healthy(&log_);
    exec_->Outputs["codex plugin list --json"] = R"({"installed": []})";
    AnswerKeyAndModel();
    // Choosing nothing is a valid answer, which lets the cases that reach the choice succeed
    // without running a codex command.
    prompt_->Plugins = {std::vector<std::string>{}};
    c.setup();
    ASSERT_THAT(Install(c.options), IsOk());
    std::vector<std::string> asked;
    for (const std::string& call : log_) {
      if (call.starts_with("prompt.SelectPlugin")) asked.push_back(call);
    }
    // Compared as an ordered list, so the action question has to come before the choice.
    EXPECT_EQ(asked, c.questions);
    EXPECT_THAT(Calls("run codex"), IsEmpty());
  }
}

TEST_F(InstallPluginsTest, ChosenPresetsAreInstalledAfterTheWrites) {
  AnswerKeyAndModel();
  prompt_->Plugins = {std::vector<std::string>{"github"}};
  ASSERT_THAT(Install(Options("", "", {}, true)), IsOk());
  // The built-in presets come first; the mirror adds only its new ID.
  std::vector<std::string> offered;
  for (const plugin::Preset& preset : prompt_->OfferedPlugins) offered.push_back(preset.ID);
  EXPECT_THAT(offered, ElementsAre("superpowers", "github"));
  // github comes from the mirror, so its marketplace is added from a local path, unlike the one
  // for superpowers, which is added from a Git host.
  EXPECT_THAT(Calls("run "),
              ElementsAre("run codex plugin marketplace add /codex/vorlan-marketplaces/curated",
                          "run codex plugin add github@vorlan-openai-curated"));
  EXPECT_THAT(out_.str(), ::testing::EndsWith(std::string(kDone) + "\n"));
}

TEST_F(InstallPluginsTest, UnreadableMirrorFallsBackToTheBuiltInPresets) {
  // The escape sequence would clear a terminal if printed raw. The notice passes through
  // EscapeControls, so the expected text holds a visible backslash form instead.
  registry_->CatalogAnswer = Error("fetch plugin marketplace: 500 Internal Server Error\x1b[2J");
  AnswerKeyAndModel();
  prompt_->Plugins = {std::vector<std::string>{"superpowers"}};
  ASSERT_THAT(Install(Options("", "", {}, true)), IsOk());
  EXPECT_EQ(
      err_.str(),
      "无法读取远程插件目录，将使用内置插件清单：load domestic plugin marketplace: fetch plugin "
      "marketplace: 500 Internal Server Error\\x1b[2J\n");
  // Equality with the built-in list shows that the second attempt took nothing from the mirror.
  EXPECT_EQ(prompt_->OfferedPlugins, plugin::Presets());
  EXPECT_THAT(Calls("run "), ElementsAre(kSuperpowersAdd, kSuperpowersPlugin));
}

TEST_F(InstallPluginsTest, NoFallbackOnceTheRunIsCancelled) {
  registry_->CatalogAnswer = Error("fetch plugin marketplace: context canceled");
  AnswerKeyAndModel();
  Dependencies d = Deps();
  const Context cancelled = Context::WithCancel(Context::Background());
  // Cancelled before the call, so the catalog failure meets a context that has already ended. The
  // function is called directly because a whole install could stop at an earlier step.
  cancelled.Cancel();
  EXPECT_THAT(
      resolveInstallPluginIDs(cancelled, Options("", "", {}, true), true, d),
      ErrorIs("load domestic plugin marketplace: fetch plugin marketplace: context canceled"));
  // The notice is printed before the second attempt, so an empty err_ also means that no such
  // attempt was made.
  EXPECT_EQ(err_.str(), "");
  // A refused selection is not the mirror's failure either.
  registry_->CatalogAnswer = test_support::MirrorCatalog();
  // The catalog is readable this time and the context is live. The failure comes from the
  // selection, so catalog_unreadable stays false and the error is returned unchanged.
  prompt_->Plugins = {Error("selection canceled")};
  EXPECT_THAT(resolveInstallPluginIDs(Context::Background(), Options("", "", {}, true), true, d),
              ErrorIs("selection canceled"));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(InstallPluginsTest, UninstallChoiceRemovesTheChosenPlugins) {
  // The second entry carries nothing but its ID, which is enough to offer the plugin and to remove
  // it.
  exec_->Outputs["codex plugin list --json"] = R"({"installed": [
      {"pluginId": "docs@m", "name": "Docs", "version": "1.0"},
      {"pluginId": "lint@tools"}]})";
  AnswerKeyAndModel();
  prompt_->Actions = {ui::PluginAction::kUninstall};
  // Picked in the reverse of the listed order, to show that removals follow the answer and not the
  // listing.
  prompt_->Plugins = {std::vector<std::string>{"lint@tools", "docs@m"}};
  ASSERT_THAT(Install(Options("", "", {}, true)), IsOk());
  EXPECT_THAT(Calls("prompt.SelectPlugins"), ElementsAre("prompt.SelectPlugins 已安装插件："));
  EXPECT_THAT(Calls("run "),
              ElementsAre("run codex plugin remove lint@tools", "run codex plugin remove docs@m"));
  EXPECT_THAT(out_.str(), ::testing::EndsWith(std::string(kRemovedDone) + "\n"));
  // Removal works from Codex's own list, so the mirror is not consulted.
  EXPECT_THAT(Calls("registry."), IsEmpty());
}

TEST_F(InstallPluginsTest, AnInstalledIDThatLooksLikeAnOptionIsNeverPassedOn) {
  // Placed on a command line, the second ID would read as an option. One such entry rejects the
  // whole list, docs@m included, and the error counts entries from 1.
  exec_->Outputs["codex plugin list --json"] =
      R"({"installed": [{"pluginId": "docs@m"}, {"pluginId": "--marketplace=evil"}]})";
  AnswerKeyAndModel();
  prompt_->Actions = {ui::PluginAction::kUninstall};
  EXPECT_THAT(Install(Options("", "", {}, true)),
              ErrorIs("codex plugin list entry 2 has a pluginId that looks like an option"));
  EXPECT_THAT(Calls("run "), IsEmpty());
  // The listing fails before the action question, so the prepared uninstall answer goes unused.
  EXPECT_THAT(Calls("prompt.SelectPlugin"), IsEmpty());
}

TEST(InstalledPluginPresetsTest, NamesAndMarketplacesComeFromTheIDWhenBlank) {
  // The values stand in the order ID, name, marketplace, version; the padded ones check that each
  // of the last three is trimmed.
  const std::vector<InstalledPlugin> installed = {
      {"name@market", " ", "", " v1 "},
      {"docs@m", " Docs ", " other ", ""},
      {"@x", "", "", ""},
      {"a@b@c", "", "", ""},
      {"plain", "Plain", "", ""},
  };
  // Members left out keep their defaults, which must equal the blank results: "docs@m" has no
  // version, and "@x" and "plain" have no marketplace because neither ID can be split.
  const std::vector<plugin::Preset> expected = {
      {.ID = "name@market",
       .DisplayName = "name@market",
       .Ref = "v1",
       .Marketplace = "market",
       .Plugin = "name"},
      {.ID = "docs@m", .DisplayName = "Docs", .Marketplace = "other", .Plugin = "Docs"},
      {.ID = "@x", .DisplayName = "@x", .Plugin = "@x"},
      {.ID = "a@b@c", .DisplayName = "a@b@c", .Marketplace = "c", .Plugin = "a@b"},
      {.ID = "plain", .DisplayName = "Plain", .Plugin = "Plain"},
  };
  EXPECT_EQ(installedPluginPresets(installed), expected);
}

}  // namespace
}  // namespace vorlan::app
