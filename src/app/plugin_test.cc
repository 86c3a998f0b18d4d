/*
 * Runs RunPlugin against a fake executor and a fake registry and checks which outside calls it
 * makes, in which order, and what it prints or returns. Both fakes write to one shared log, so a
 * test can pin the order of a probe, a catalog read, an adapter write and a Codex run in a single
 * comparison. The log and the output writers live as long as the fixture, so a test that runs
 * several actions clears them in between or counts the calls of all its runs together. Leaving the
 * registry out switches off the special handling of the mirror marketplace.
 */
#include "app/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/testing/fakes.h"
#include "plugin/mirror_registry.h"
#include "tests/support/matchers.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

using test_support::CallLog;
using test_support::FakeExecutor;
using test_support::FakeRegistry;
using test_support::MirrorCatalog;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

// The adapter directory that the fake registry's handle leads to; commands for the mirror must
// name this path and not the mirror's own source.
constexpr const char* kAdapter = "/codex/vorlan-marketplaces/curated";
// The log entry of the help call that checks for plugin support. It starts with "exec" while
// commands that do the work are logged with "run", which lets a test tell the two apart.
constexpr const char* kProbe = "exec codex plugin --help";
// Built from the configured Git host, so the expected commands follow the build settings.
const std::string kSuperpowersSource =
    std::string("https://") + settings::kGitHost + "/vorlan/superpowers";

class PluginTest : public ::testing::Test {
 protected:
  // The writers are passed as raw pointers into the fixture, so the result must not outlive it.
  // With with_registry false, PluginRegistry keeps its default and RunPlugin sees no registry.
  Dependencies Deps(bool with_registry = true) {
    Dependencies d;
    if (with_registry) d.PluginRegistry = registry_;
    d.Runtime.Exec = exec_;
    d.Out = &out_;
    d.Err = &err_;
    return d;
  }
  Status Run(const PluginOptions& options, bool with_registry = true) {
    return RunPlugin(Context::Background(), options, Deps(with_registry));
  }

  // Must be declared before the two fakes: members are initialized in declaration order, and both
  // fakes are given the address of this log.
  CallLog log_;
  std::shared_ptr<FakeExecutor> exec_ = FakeExecutor::Healthy(&log_);
  std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>(&log_, MirrorCatalog());
  StringWriter out_;
  StringWriter err_;
};

// Without a registry every action reaches the Codex CLI, after the probe,
// with exactly these words.
TEST_F(PluginTest, EachActionRunsItsCodexCommand) {
  using C = PluginCommand;
  // One action and the command line expected of it, without the "run " prefix that the log adds.
  // Padded inputs such as " docs@m " show that values are trimmed before they become arguments.
  struct Case {
    PluginOptions options;
    std::string run;
  };
  const Case cases[] = {
      {{.Action = C::kAdd, .Selector = " docs@m "}, "codex plugin add docs@m"},
      {{.Action = C::kAdd, .Selector = "docs", .Marketplace = " m ", .JSON = true},
       "codex plugin add docs --marketplace m --json"},
      {{.Action = C::kList}, "codex plugin list"},
      {{.Action = C::kList, .Marketplace = "m", .Available = true, .JSON = true},
       "codex plugin list --available --marketplace m --json"},
      {{.Action = C::kRemove, .Selector = "docs", .Marketplace = "m"},
       "codex plugin remove docs --marketplace m"},
      {{.Action = C::kMarketplaceAdd,
        .Source = " https://h.example/p.git ",
        .Ref = " v1 ",
        .Sparse = {" a/b ", "c"}},
       "codex plugin marketplace add https://h.example/p.git --ref v1 --sparse a/b --sparse c"},
      {{.Action = C::kMarketplaceAdd, .Source = "owner/repo", .JSON = true},
       "codex plugin marketplace add owner/repo --json"},
      {{.Action = C::kMarketplaceList, .JSON = true}, "codex plugin marketplace list --json"},
      {{.Action = C::kMarketplaceRemove, .Marketplace = " m "},
       "codex plugin marketplace remove m"},
      {{.Action = C::kMarketplaceUpgrade}, "codex plugin marketplace upgrade"},
      {{.Action = C::kMarketplaceUpgrade, .Marketplace = "m", .JSON = true},
       "codex plugin marketplace upgrade m --json"},
      // Without a registry the mirror is a source like any other.
      {{.Action = C::kMarketplaceAdd, .Source = plugin::DefaultMarketplaceSource(), .Ref = "v2"},
       "codex plugin marketplace add " + plugin::DefaultMarketplaceSource() + " --ref v2"},
      {{.Action = C::kMarketplaceUpgrade, .Marketplace = "vorlan-openai-curated"},
       "codex plugin marketplace upgrade vorlan-openai-curated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    // The log is shared by the rows; without this, the second row would still hold the two entries
    // of the first and the exact match below would fail.
    log_.clear();
    ASSERT_THAT(Run(c.options, false), IsOk());
    EXPECT_THAT(log_, ElementsAre(kProbe, "run " + c.run));
  }
}

// Bad values are refused before the Codex CLI is even probed.
TEST_F(PluginTest, InvalidValuesFailBeforeTheProbe) {
  using C = PluginCommand;
  struct Case {
    PluginOptions options;
    std::string error;
  };
  // Blank and absent values differ by action: a missing marketplace fails for marketplace-remove
  // but is allowed for marketplace-upgrade, where only a blank one such as a tab fails. The mirror
  // refuses --sparse even though these runs have no registry, and the padding around its source
  // shows that it is recognized after trimming.
  const Case cases[] = {
      {{.Action = C::kAdd, .Selector = "   "}, "plugin selector must not be empty"},
      {{.Action = C::kRemove, .Selector = "a\x7f"}, "plugin selector contains a control character"},
      {{.Action = C::kAdd, .Selector = "a", .Marketplace = " "}, "marketplace must not be empty"},
      {{.Action = C::kList, .Marketplace = "m\x1b"}, "marketplace contains a control character"},
      {{.Action = C::kMarketplaceRemove}, "marketplace must not be empty"},
      {{.Action = C::kMarketplaceUpgrade, .Marketplace = "\t"}, "marketplace must not be empty"},
      {{.Action = C::kMarketplaceList, .Marketplace = "m"},
       "marketplace is not supported for marketplace-list"},
      {{.Action = C::kMarketplaceAdd, .Source = " "}, "plugin source must not be empty"},
      {{.Action = C::kMarketplaceAdd, .Source = "s", .Ref = " "}, "plugin ref must not be empty"},
      {{.Action = C::kMarketplaceAdd, .Source = "s", .Sparse = {"../x"}},
       "plugin sparse path must be relative and must not contain a .. segment"},
      {{.Action = C::kMarketplaceAdd,
        .Source = " " + plugin::DefaultMarketplaceSource() + " ",
        .Sparse = {"plugins"}},
       "--sparse is not supported for the built-in domestic marketplace adapter"},
      {{.Action = C::kInstallPreset, .Preset = "nope"}, R"(unknown plugin preset "nope")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    log_.clear();
    EXPECT_THAT(Run(c.options, false), ErrorIs(c.error));
    // An empty log means that not even the help call was made, so the checks need no installed
    // Codex CLI.
    EXPECT_THAT(log_, IsEmpty());
  }
}

TEST_F(PluginTest, ProbeFailuresStopBeforeAnyCodexCommand) {
  const PluginOptions list{.Action = PluginCommand::kList};
  // This probe succeeds as a call; it is the help text that is refused. The next answer makes the
  // call itself fail with kExecutableNotFound, which gets a different message with different
  // advice.
  exec_->Outputs["codex plugin --help"] = "Usage: codex plugin add\n";
  EXPECT_THAT(
      Run(list),
      ErrorIs("installed Codex CLI does not support plugins; upgrade Codex CLI to a version "
              "with plugin marketplace support"));
  exec_->Outputs["codex plugin --help"] =
      Error::WithCode(ErrorCode::kExecutableNotFound, "exec: \"codex\": executable file not found");
  EXPECT_THAT(Run(list), ErrorIs("codex CLI is not installed; run vorlan install first"));
  // The adapter is not written for a CLI that cannot use it.
  EXPECT_THAT(
      Run({.Action = PluginCommand::kMarketplaceAdd, .Source = plugin::DefaultMarketplaceSource()}),
      ErrorIs("codex CLI is not installed; run vorlan install first"));
  // Three runs leave three probes and nothing else. The last run adds the mirror with a registry
  // present, so the lack of a registry entry shows that the probe comes before the catalog read
  // and the adapter write.
  EXPECT_THAT(log_, ElementsAre(kProbe, kProbe, kProbe));
}

TEST_F(PluginTest, AddingTheMirrorRegistersItsAdapter) {
  struct Case {
    std::string ref;
    bool json;
    std::string catalog_ref;
    std::string run;
  };
  // The ref selects which catalog is read and does not reach the Codex command, since the adapter
  // is a local directory. An empty ref reads "main", and " v2 " is trimmed to "v2".
  const Case cases[] = {
      {"", false, "main", std::string("codex plugin marketplace add ") + kAdapter},
      {" v2 ", true, "v2", std::string("codex plugin marketplace add ") + kAdapter + " --json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    log_.clear();
    ASSERT_THAT(Run({.Action = PluginCommand::kMarketplaceAdd,
                     .Source = "  " + plugin::DefaultMarketplaceSource() + " ",
                     .Ref = c.ref,
                     .JSON = c.json}),
                IsOk());
    EXPECT_THAT(log_, ElementsAre(kProbe, "registry.Catalog " + c.catalog_ref,
                                  "registry.EnsureMarketplace main", "run " + c.run));
  }
}

TEST_F(PluginTest, MirrorFailuresComeBackUnchanged) {
  registry_->CatalogAnswer = Error("fetch plugin marketplace: 500 Internal Server Error");
  const PluginOptions add{.Action = PluginCommand::kMarketplaceAdd,
                          .Source = plugin::DefaultMarketplaceSource()};
  EXPECT_THAT(Run(add), ErrorIs("fetch plugin marketplace: 500 Internal Server Error"));
  // The catalog has to work again, or the run would stop there and never reach the failing adapter
  // write set on the next line.
  registry_->CatalogAnswer = MirrorCatalog();
  registry_->Handle = Error("write adapter: disk full");
  EXPECT_THAT(Run(add), ErrorIs("write adapter: disk full"));
  EXPECT_THAT(
      Run({.Action = PluginCommand::kMarketplaceUpgrade, .Marketplace = "vorlan-openai-curated"}),
      ErrorIs("write adapter: disk full"));
  // The log is not cleared between the three failing runs, so this one loop covers them all:
  // neither a failed catalog read nor a failed adapter write may be followed by a Codex command.
  for (const std::string& call : log_) EXPECT_FALSE(call.starts_with("run ")) << call;
}

TEST_F(PluginTest, UpgradingTheMirrorRefreshesTheAdapterOnly) {
  // The name is the adapter's own, which makes RunPlugin rewrite the adapter through the registry
  // instead of passing the upgrade to the Codex CLI.
  const PluginOptions upgrade{.Action = PluginCommand::kMarketplaceUpgrade,
                              .Marketplace = "vorlan-openai-curated"};
  ASSERT_THAT(Run(upgrade), IsOk());
  EXPECT_EQ(out_.str(), std::string("已刷新插件 marketplace：") + kAdapter + "\n");
  EXPECT_THAT(log_,
              ElementsAre(kProbe, "registry.Catalog main", "registry.EnsureMarketplace main"));

  out_.clear();
  // A copy, because the plain-text options are needed again for the write failure at the end.
  PluginOptions json = upgrade;
  json.JSON = true;
  ASSERT_THAT(Run(json), IsOk());
  EXPECT_EQ(out_.str(), std::string(R"({"marketplaceName":"vorlan-openai-curated","root":")") +
                            kAdapter + "\"}\n");

  // Only the exact name is the mirror's.
  log_.clear();
  // The leading space keeps the name from matching the mirror's, so the action goes to the Codex
  // CLI; validatePluginName trims it afterwards, which is why the logged command has no extra
  // space.
  ASSERT_THAT(
      Run({.Action = PluginCommand::kMarketplaceUpgrade, .Marketplace = " vorlan-openai-curated"}),
      IsOk());
  EXPECT_THAT(log_,
              ElementsAre(kProbe, "run codex plugin marketplace upgrade vorlan-openai-curated"));

  // Accepts no write at all, so the report itself fails. The JSON form adds the prefix of its
  // encoding step to the error, and the text form returns the write error as it is.
  test_support::FailingWriter closed(0);
  Dependencies d = Deps();
  d.Out = &closed;
  EXPECT_THAT(RunPlugin(Context::Background(), json, d),
              ErrorIs("encode plugin marketplace refresh: write /dev/stdout: broken pipe"));
  EXPECT_THAT(RunPlugin(Context::Background(), upgrade, d),
              ErrorIs("write /dev/stdout: broken pipe"));
}

TEST_F(PluginTest, InstallingAPresetRegistersItsMarketplaceThenAddsThePlugin) {
  // The built-in preset is found without the mirror and keeps its own source.
  ASSERT_THAT(Run({.Action = PluginCommand::kInstallPreset, .Preset = " superpowers "}), IsOk());
  // Registration must come before the add, because the selector superpowers@superpowers-dev names
  // the marketplace that the first command registers. No registry entry appears although a
  // registry is present: the built-in list already answers for this ID.
  EXPECT_THAT(
      log_, ElementsAre(kProbe,
                        "run codex plugin marketplace add " + kSuperpowersSource + " --ref v7.0.1",
                        "run codex plugin add superpowers@superpowers-dev"));

  // A mirror preset is looked up in the catalog and installed from the adapter.
  log_.clear();
  ASSERT_THAT(Run({.Action = PluginCommand::kInstallPreset, .Preset = "github", .JSON = true}),
              IsOk());
  // The catalog is read twice: once before the probe to find the ID, which is not built in, and
  // once after it to write the adapter. JSON output is asked of both Codex commands, and the
  // adapter path is registered without a --ref.
  EXPECT_THAT(log_,
              ElementsAre("registry.Catalog main", kProbe, "registry.Catalog main",
                          "registry.EnsureMarketplace main",
                          std::string("run codex plugin marketplace add ") + kAdapter + " --json",
                          "run codex plugin add github@vorlan-openai-curated --json"));
}

TEST_F(PluginTest, FailedInstallRunsSayWhatToRetry) {
  const PluginOptions install{.Action = PluginCommand::kInstallPreset, .Preset = "superpowers"};
  const std::string registration =
      "codex plugin marketplace add " + kSuperpowersSource + " --ref v7.0.1";
  // The fake looks results up by the full command line, so only the registration fails here. The
  // log then ends with it, which shows that the add is not tried.
  exec_->RunResults[registration] = Error("exit status 2");
  EXPECT_THAT(Run(install), ErrorIs("run Codex plugin command: exit status 2"));
  EXPECT_THAT(log_, ElementsAre(kProbe, "run " + registration));

  log_.clear();
  // Lets the registration succeed again, so that the second failure comes from the add. By then
  // the marketplace is registered, and the message therefore names the selector to retry with.
  exec_->RunResults.clear();
  exec_->RunResults["codex plugin add superpowers@superpowers-dev"] = Error("exit status 1");
  EXPECT_THAT(Run(install),
              ErrorIs("add plugin superpowers after marketplace registration (retry selector "
                      "superpowers@superpowers-dev): run Codex plugin command: exit status 1"));
  // The probe, the registration and the failed add.
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(PluginTest, CatalogListsBuiltInPresetsFirstWithoutCodex) {
  // Leaves the executor with no known programs, so the test would fail if the catalog needed the
  // Codex CLI.
  exec_->Paths.clear();
  ASSERT_THAT(Run({.Action = PluginCommand::kCatalog}), IsOk());
  // The mirror's "superpowers" does not replace the built-in row.
  EXPECT_EQ(out_.str(), "superpowers\tSuperpowers\t" + kSuperpowersSource +
                            "\tv7.0.1\tsuperpowers@superpowers-dev\n"
                            "github\tgithub\t" +
                            plugin::DefaultMarketplaceSource() +
                            "\tmain\tgithub@vorlan-openai-curated\n");
  EXPECT_THAT(log_, ElementsAre("registry.Catalog main"));

  out_.clear();
  log_.clear();
  // Without a registry the listing holds only the built-in preset, and the empty log below
  // confirms that nothing was fetched.
  ASSERT_THAT(Run({.Action = PluginCommand::kCatalog, .JSON = true}, false), IsOk());
  EXPECT_EQ(out_.str(), R"([{"ID":"superpowers","DisplayName":"Superpowers","Source":")" +
                            kSuperpowersSource +
                            R"(","Ref":"v7.0.1","Marketplace":"superpowers-dev",)"
                            R"("Plugin":"superpowers"}])"
                            "\n");
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(PluginTest, CatalogShowsTheMirrorsNamesEscaped) {
  // The raw string holds a JSON escape, which the parser turns into the real character U+202E. It
  // reverses the direction of displayed text and could make a file name look different from what
  // it is, so both output forms must show the escape and not the character.
  registry_->CatalogAnswer =
      plugin::ParseMarketplace(R"({"plugins": [{"name": "evil\u202egnp.exe", "source": "./p"}]})",
                               plugin::DefaultMarketplaceSource(), "main", "vorlan-openai-curated");
  ASSERT_THAT(Run({.Action = PluginCommand::kCatalog}), IsOk());
  EXPECT_THAT(out_.str(),
              ::testing::EndsWith("evil\\u202egnp.exe\tevil\\u202egnp.exe\t" +
                                  plugin::DefaultMarketplaceSource() +
                                  "\tmain\tevil\\u202egnp.exe@vorlan-openai-curated\n"));
  out_.clear();
  ASSERT_THAT(Run({.Action = PluginCommand::kCatalog, .JSON = true}), IsOk());
  EXPECT_THAT(out_.str(), ::testing::HasSubstr(R"("ID":"evil\u202egnp.exe")"));
}

TEST_F(PluginTest, CatalogFailures) {
  registry_->CatalogAnswer = Error("mirror unreachable");
  EXPECT_THAT(Run({.Action = PluginCommand::kCatalog}),
              ErrorIs("load domestic plugin marketplace: mirror unreachable"));
  // The built-in preset is not printed either: the whole list has to be ready before the first row
  // is written.
  EXPECT_EQ(out_.str(), "");

  registry_->CatalogAnswer = MirrorCatalog();
  // Accepts a single write. The first row gets through and the second fails, so the two checks on
  // its text show that rows are written one by one in order and that printing stops at the first
  // failure.
  test_support::FailingWriter cut(1);
  Dependencies d = Deps();
  d.Out = &cut;
  EXPECT_THAT(RunPlugin(Context::Background(), {.Action = PluginCommand::kCatalog}, d),
              ErrorIs("write /dev/stdout: broken pipe"));
  EXPECT_THAT(cut.str(), ::testing::StartsWith("superpowers\t"));
  EXPECT_THAT(cut.str(), ::testing::Not(::testing::HasSubstr("github")));
  // Reuses the writer that is already used up, so the one JSON write fails at once and gets the
  // prefix of the encoding step.
  EXPECT_THAT(
      RunPlugin(Context::Background(), {.Action = PluginCommand::kCatalog, .JSON = true}, d),
      ErrorIs("encode plugin catalog: write /dev/stdout: broken pipe"));
}

}  // namespace
}  // namespace vorlan::app
