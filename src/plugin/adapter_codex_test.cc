// The real Codex CLI must register every adapter we write and offer each
// plugin of the catalog under the name the catalog gives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "plugin/mirror_registry.h"
#include "tests/support/codex_environment.h"
#include "tests/support/matchers.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace vorlan::plugin {
namespace {

using ::testing::UnorderedElementsAreArray;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::TempDir;

// Runs the Codex CLI on a directory of the test's own, so that what one test registers does not
// reach another.
class AdapterCodexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing CLI shows as this
    // message and not as a failed process.
    ASSERT_TRUE(test_support::PathExists(VORLAN_CODEX_CLI))
        << VORLAN_CODEX_CLI << " is missing; run scripts/setup";
  }

  // Each call gets the same codex-home, which is how a marketplace added by one call is there for
  // the next to list.
  test_support::ProcessResult codex(const std::vector<std::string>& args) {
    test_support::ProcessOptions options;
    options.Args = args;
    options.Env =
        test_support::CodexEnvironment(temp_.path(), temp_.Join("codex-home"), temp_.path());
    return test_support::RunProcess(VORLAN_CODEX_CLI, options);
  }

  TempDir temp_;
};

TEST_F(AdapterCodexTest, RegistersTheAdapterAndListsEveryPlugin) {
  // The mirror's own forms: paths with and without "./", blanks around a
  // name, a plugin at the top of the repository, a source of another kind.
  constexpr std::string_view kManifest = R"({
    "name": "openai-curated",
    "plugins": [
      {"name": "alpha", "source": "./plugins/alpha", "description": "A <b> & c"},
      {"name": " beta ", "source": {"source": "local", "path": "plugins/beta"}},
      {"name": "gamma", "source": "./"},
      {"name": "delta", "source": {"source": "url", "url": "https://h.example/delta.git"},
       "policy": {"installation": "AVAILABLE"}}
    ]
  })";
  // The last argument renames the marketplace: the manifest says "openai-curated", but the CLI
  // must list "vorlan-openai-curated".
  Result<MarketplaceCatalog> catalog =
      ParseMarketplace(kManifest, DefaultMarketplaceSource(), "v1", "vorlan-openai-curated");
  ASSERT_THAT(catalog, IsOk());
  // The same codex-home that codex() hands to the CLI.
  const MirrorRegistry registry = NewMirrorRegistry(temp_.Join("codex-home"), std::nullopt);
  Result<MarketplaceHandle> handle = registry.EnsureMarketplace(Context::Background(), *catalog);
  ASSERT_THAT(handle, IsOk());

  const test_support::ProcessResult added = codex({"plugin", "marketplace", "add", handle->Path});
  ASSERT_EQ(added.ExitStatus, 0) << added.Err;
  const test_support::ProcessResult listed = codex({"plugin", "list", "--available", "--json"});
  ASSERT_EQ(listed.ExitStatus, 0) << listed.Err;
  // A complaint on the error stream fails the test even when the exit status is 0.
  EXPECT_EQ(listed.Err, "");
  // With exceptions off, bad JSON parses to a discarded value that contains nothing, so the next
  // line fails and prints the raw output.
  const auto json = nlohmann::json::parse(listed.Out, nullptr, false);
  ASSERT_TRUE(json.contains("available")) << listed.Out;

  std::vector<std::string> offered;
  for (const auto& plugin : json["available"]) {
    EXPECT_EQ(plugin.value("marketplaceName", ""), "vorlan-openai-curated");
    offered.push_back(plugin.value("name", ""));
    if (plugin.value("name", "") == "alpha") {
      // The adapter holds "./plugins/alpha"; the CLI reports the path without its "./". The ref is
      // the "v1" given to ParseMarketplace.
      EXPECT_EQ(plugin["source"],
                nlohmann::json::parse(R"({"source":"git-subdir","path":"plugins/alpha","ref":"v1",)"
                                      R"("url":")" +
                                      DefaultMarketplaceSource() + R"("})"));
    }
  }
  std::vector<std::string> wanted;
  for (const Preset& preset : catalog->Presets()) wanted.push_back(preset.Plugin);
  // Compares the whole lists in any order, so a plugin dropped, doubled or renamed by the CLI
  // fails here, " beta " with its blanks and the top-level gamma included.
  EXPECT_THAT(offered, UnorderedElementsAreArray(wanted));
}

}  // namespace
}  // namespace vorlan::plugin
