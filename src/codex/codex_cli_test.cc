// The real Codex CLI must load every file the writer produces and keep
// what it adds itself (marketplace tables) through our rewrites.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "codex/config_writer.h"
#include "codex/testing/config_expectations.h"
#include "codex/testing/config_generator.h"
#include "tests/support/codex_environment.h"
#include "tests/support/matchers.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace vorlan::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vorlan::test_support::HasValue;
using vorlan::test_support::IsOk;
using vorlan::test_support::TempDir;

// A sandbox for one Codex CLI: its own HOME and CODEX_HOME and nothing
// else from our environment; no network needed.
class CodexCliTest : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so the test body does not run when the CLI is missing.
  void SetUp() override {
    ASSERT_TRUE(test_support::PathExists(VORLAN_CODEX_CLI))
        << VORLAN_CODEX_CLI << " is missing; run scripts/setup";
    // Codex refuses a CODEX_HOME that does not exist.
    std::filesystem::create_directories(writer_.Home);
  }

  // Each call starts a new process, so one call passes state to the next only through files under
  // temp_. The exit status is not checked here; callers must do it.
  test_support::ProcessResult codex(const std::vector<std::string>& args) {
    test_support::ProcessOptions options;
    options.Args = args;
    options.Env = test_support::CodexEnvironment(temp_.path(), writer_.Home, temp_.path());
    return test_support::RunProcess(VORLAN_CODEX_CLI, options);
  }

  // "true"/"false" for each named flag, as `codex features list` shows it.
  std::vector<std::string> featureStates(const std::vector<std::string>& names) {
    // One listing serves all the names, so the states come from the same run and are returned in
    // the order of names. Any text on stderr fails the test too, so a mere warning about the
    // config is noticed.
    const test_support::ProcessResult listed = codex({"features", "list"});
    EXPECT_EQ(listed.ExitStatus, 0) << listed.Err;
    EXPECT_EQ(listed.Err, "");
    std::vector<std::string> states;
    for (const std::string& name : names) {
      // Keeps a flag that the CLI does not list apart from one that is listed as off.
      std::string state = "absent";
      for (std::string_view line : text::SplitLines(listed.Out)) {
        // The added space stops "goals" from matching a longer flag name that begins with it. It
        // also means the search for the last space below finds one: a line such as "goals  x
        // true" gives "true".
        if (!line.starts_with(name + " ")) continue;
        state = std::string(line.substr(line.find_last_of(' ') + 1));
      }
      states.push_back(state);
    }
    return states;
  }

  std::vector<std::string> marketplaces() {
    const test_support::ProcessResult listed = codex({"plugin", "marketplace", "list", "--json"});
    EXPECT_EQ(listed.ExitStatus, 0) << listed.Err;
    std::vector<std::string> names;
    // The last argument turns exceptions off, so bad JSON gives a discarded value and a test
    // failure that shows the output. A top level that is not an object has no "marketplaces" and
    // ends the same way.
    const auto json = nlohmann::json::parse(listed.Out, nullptr, false);
    if (json.is_discarded() || !json.contains("marketplaces")) {
      ADD_FAILURE() << "unexpected listing: " << listed.Out;
      return names;
    }
    for (const auto& entry : json["marketplaces"]) names.push_back(entry.value("name", ""));
    return names;
  }

  // The name goes unescaped into a path, a JSON string and later a table header, so use plain
  // names. The assertion leaves only this helper: after a failure the calling test goes on.
  void addMarketplace(const std::string& name) {
    const std::string root = temp_.Join(name);
    test_support::WriteFile(root + "/.agents/plugins/marketplace.json",
                            R"({"name":")" + name + R"(","plugins":[]})");
    const test_support::ProcessResult added = codex({"plugin", "marketplace", "add", root});
    ASSERT_EQ(added.ExitStatus, 0) << added.Err;
  }

  // Looks only at whether the listing succeeds, is silent on stderr and is JSON; its content does
  // not matter here.
  void expectPluginListLoads() {
    const test_support::ProcessResult listed = codex({"plugin", "list", "--json"});
    EXPECT_EQ(listed.ExitStatus, 0) << listed.Err;
    EXPECT_EQ(listed.Err, "");
    EXPECT_FALSE(nlohmann::json::parse(listed.Out, nullptr, false).is_discarded()) << listed.Out;
  }

  // Must be declared before writer_, whose initializer already uses it; members are initialized in
  // order of declaration.
  TempDir temp_;
  ConfigWriter writer_ = configWriterIn(temp_.Join("codex-home"));
};

// The order matters: the ElementsAre checks below compare the states by position.
const std::vector<std::string> kFlags = {"api_key_model_discovery", "goals"};

TEST_F(CodexCliTest, LoadsTheWrittenConfigWithBothFeaturesOn) {
  // Starts with both flags off and has the CLI confirm it, so that "true" later must come from our
  // write and not from a default.
  test_support::WriteFile(writer_.Path(),
                          "[features]\ngoals = false\napi_key_model_discovery = false\n");
  ASSERT_THAT(featureStates(kFlags), ElementsAre("false", "false"));

  // The model holds a quote and a backslash. Unescaped, the quote would end the TOML string early
  // and Codex could not load the file.
  ASSERT_THAT(writer_.Write("my\"model\\x").Done, IsOk());
  EXPECT_THAT(featureStates(kFlags), ElementsAre("true", "true"));
  expectPluginListLoads();

  // This write meets a file that already holds our lines, so it must replace them; a second copy
  // of a key would be a TOML error.
  ASSERT_THAT(writer_.Write("gpt-5").Done, IsOk());
  EXPECT_THAT(featureStates(kFlags), ElementsAre("true", "true"));
  expectPluginListLoads();
}

TEST_F(CodexCliTest, MarketplaceTablesSurviveOurRewriteAndRemoval) {
  // Added before our first write, so Codex's own table is already in the file when ours arrive.
  addMarketplace("first-market");
  ASSERT_THAT(writer_.Write("gpt-5").Done, IsOk());
  EXPECT_THAT(marketplaces(), ElementsAre("first-market"));

  // Codex edits our file; the block must stay well-formed.
  addMarketplace("second-market");
  ASSERT_THAT(writer_.Inspect(),
              HasValue(ConfigStatus{true, true, std::string(settings::kServiceAPIOrigin) + "/v1",
                                    "gpt-5", "MIRAP_API_KEY", true}));

  // Another model than before, so the rewrite has to change text that now stands among Codex's
  // edits.
  ASSERT_THAT(writer_.Write("gpt-5-mini").Done, IsOk());
  EXPECT_THAT(marketplaces(), ElementsAre("first-market", "second-market"));
  EXPECT_THAT(featureStates(kFlags), ElementsAre("true", "true"));
  EXPECT_TRUE(parseToml(test_support::ReadFile(writer_.Path())));

  const auto removed = writer_.RemoveManaged();
  ASSERT_THAT(removed.Done, IsOk());
  // The file is edited but not deleted, because the marketplace tables are still in it; the last
  // Inspect accordingly expects it to exist but not to be managed.
  EXPECT_TRUE(removed.Value.Changed);
  EXPECT_FALSE(removed.Value.Removed);
  const std::string left = test_support::ReadFile(writer_.Path());
  EXPECT_THAT(left, HasSubstr("[marketplaces.first-market]"));
  EXPECT_THAT(left, ::testing::Not(HasSubstr("Mirap")));
  EXPECT_THAT(marketplaces(), ElementsAre("first-market", "second-market"));
  expectPluginListLoads();
  EXPECT_THAT(writer_.Inspect(), HasValue(ConfigStatus{true, false, "", "", "", false}));
}

// One generated file through a write and a removal, each in a Codex home
// of its own.
struct GeneratedCase {
  std::string original;
  std::string homes[3];  // before, after the write, after the removal
  bool written = false;
  // Filled by several threads without a lock: each element is a separate object and has one
  // writer.
  bool loads[3] = {};
};

TEST(GeneratedConfigTest, CodexLoadsAfterWriteAndRemovalWhateverItLoadedBefore) {
  constexpr int kFiles = 160;
  TempDir temp;
  // The seed is fixed so that runs can be compared and a failing file can be met again.
  ConfigGenerator generator(20261224);
  std::vector<GeneratedCase> cases(kFiles);
  int refused = 0;
  for (int i = 0; i < kFiles; ++i) {
    GeneratedCase& c = cases[static_cast<std::size_t>(i)];
    c.original = generator.Next();
    // All three homes start with the original. If the write is refused, the removal stage
    // therefore runs on the untouched original instead of on a written file.
    for (int stage = 0; stage < 3; ++stage) {
      c.homes[stage] = temp.Join(std::to_string(i) + "-" + std::to_string(stage));
      test_support::WriteFile(c.homes[stage] + "/config.toml", c.original);
    }
    const ConfigWriter written = configWriterIn(c.homes[1]);
    const auto write = written.Write("gpt-5");
    c.written = write.Done.has_value();
    if (!c.written) {
      ++refused;
      EXPECT_THAT(write.Done.error().Message(),
                  ::testing::StartsWith("refusing to change " + written.Path() + ": "))
          << c.original;
      // A refusal must leave the file byte for byte as it was.
      EXPECT_EQ(test_support::ReadFile(written.Path()), c.original);
    } else {
      // The removal undoes this write, as uninstall does.
      test_support::WriteFile(c.homes[2] + "/config.toml", test_support::ReadFile(written.Path()));
    }
    const ConfigWriter removing = configWriterIn(c.homes[2]);
    const std::string before_removal = test_support::ReadFile(removing.Path());
    const auto removal = removing.RemoveManaged();
    if (!removal.Done) {
      EXPECT_THAT(removal.Done.error().Message(),
                  ::testing::StartsWith("refusing to change " + removing.Path() + ": "));
      EXPECT_EQ(test_support::ReadFile(removing.Path()), before_removal);
    }
    // A second removal must find nothing left to do. This holds after a refused removal as well,
    // since that one changed nothing and is refused again.
    EXPECT_FALSE(removing.RemoveManaged().Value.Changed) << c.original;
  }

  // Codex takes a while to start: several at once.
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  const std::string temp_dir = test_support::CodexTempDir(temp.path());
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      // Each job is one case at one stage, 160 * 3 = 480 in all. Job 7 is case 7 / 3 = 2 at stage
      // 7 % 3 = 1, after the write. The atomic increment gives no job to two workers.
      for (std::size_t job; (job = next++) < cases.size() * 3;) {
        GeneratedCase& c = cases[job / 3];
        test_support::ProcessOptions options;
        options.Args = {"features", "list"};
        // HOME and TMPDIR are shared by all runs; only CODEX_HOME selects the file under test.
        options.Env = {"HOME=" + temp.path(), "CODEX_HOME=" + c.homes[job % 3],
                       "PATH=/usr/local/bin:/usr/bin:/bin", "TMPDIR=" + temp_dir};
        c.loads[job % 3] = test_support::RunProcess(VORLAN_CODEX_CLI, options).ExitStatus == 0;
      }
    });
  }
  // Joining must come before loads is read, and before the locals that the workers hold by
  // reference go away.
  for (std::thread& worker : workers) worker.join();

  int loaded_before = 0;
  for (const GeneratedCase& c : cases) {
    // A file that Codex rejected from the start says nothing about our edits.
    if (!c.loads[0]) continue;
    ++loaded_before;
    // After a refused write there is no written file to judge, but the removal below is checked in
    // either case.
    EXPECT_TRUE(!c.written || c.loads[1]) << "after the write:\n" << c.original;
    EXPECT_TRUE(c.loads[2]) << "after the removal:\n" << c.original;
  }
  // The generator must mostly make files Codex loads, or this shows little.
  EXPECT_GT(loaded_before, kFiles / 2);
  std::cout << loaded_before << " of " << kFiles << " files loaded before, " << refused
            << " writes refused\n";
}

}  // namespace
}  // namespace vorlan::codex
