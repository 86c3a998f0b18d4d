// The real Codex CLI must load every file the writer produces and keep
// what it adds itself (marketplace tables) through our rewrites.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "codex/config_test_support.h"
#include "codex/config_writer.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vorlan::codex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vorlan::testing::HasValue;
using vorlan::testing::IsOk;
using vorlan::testing::TempDir;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// A sandbox for one Codex CLI: its own HOME and CODEX_HOME, output kept in
// files, no network needed.
class CodexCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::PathExists(VORLAN_CODEX_CLI))
        << VORLAN_CODEX_CLI << " is missing; run scripts/setup";
    writer_ = writerIn(temp_.Join("codex-home"));
    // Codex refuses a CODEX_HOME that does not exist.
    std::filesystem::create_directories(writer_.Home);
  }

  Finished codex(const std::vector<std::string>& args) {
    const std::string outPath = temp_.Join("codex.out");
    const std::string errPath = temp_.Join("codex.err");
    std::vector<std::string> argv = {VORLAN_CODEX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + temp_.path(), "CODEX_HOME=" + writer_.Home,
                                    "PATH=/usr/local/bin:/usr/bin:/bin"};
    std::vector<char*> argvp, envp;
    for (std::string& arg : argv) argvp.push_back(arg.data());
    for (std::string& var : env) envp.push_back(var.data());
    argvp.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvp[0], &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Finished finished;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return finished;
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    finished.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    finished.out = testing::ReadFile(outPath);
    finished.err = testing::ReadFile(errPath);
    return finished;
  }

  // "true"/"false" for each named flag, as `codex features list` shows it.
  std::vector<std::string> featureStates(const std::vector<std::string>& names) {
    const Finished listed = codex({"features", "list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    std::vector<std::string> states;
    for (const std::string& name : names) {
      std::string state = "absent";
      for (std::string_view line : text::SplitLines(listed.out)) {
        if (!line.starts_with(name + " ")) continue;
        state = std::string(line.substr(line.find_last_of(' ') + 1));
      }
      states.push_back(state);
    }
    return states;
  }

  std::vector<std::string> marketplaces() {
    const Finished listed = codex({"plugin", "marketplace", "list", "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> names;
    const auto json = nlohmann::json::parse(listed.out, nullptr, false);
    if (json.is_discarded() || !json.contains("marketplaces")) {
      ADD_FAILURE() << "unexpected listing: " << listed.out;
      return names;
    }
    for (const auto& entry : json["marketplaces"]) names.push_back(entry.value("name", ""));
    return names;
  }

  void addMarketplace(const std::string& name) {
    const std::string root = temp_.Join(name);
    testing::WriteFile(root + "/.agents/plugins/marketplace.json",
                       R"({"name":")" + name + R"(","plugins":[]})");
    const Finished added = codex({"plugin", "marketplace", "add", root});
    ASSERT_EQ(added.status, 0) << added.err;
  }

  void expectPluginListLoads() {
    const Finished listed = codex({"plugin", "list", "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_FALSE(nlohmann::json::parse(listed.out, nullptr, false).is_discarded()) << listed.out;
  }

  TempDir temp_;
  Writer writer_;
};

const std::vector<std::string> kFlags = {"api_key_model_discovery", "goals"};

TEST_F(CodexCliTest, LoadsTheWrittenConfigWithBothFeaturesOn) {
  testing::WriteFile(writer_.Path(),
                     "[features]\ngoals = false\napi_key_model_discovery = false\n");
  ASSERT_THAT(featureStates(kFlags), ElementsAre("false", "false"));

  ASSERT_THAT(writer_.Write("my\"model\\x").status, IsOk());
  EXPECT_THAT(featureStates(kFlags), ElementsAre("true", "true"));
  expectPluginListLoads();

  ASSERT_THAT(writer_.Write("gpt-5").status, IsOk());
  EXPECT_THAT(featureStates(kFlags), ElementsAre("true", "true"));
  expectPluginListLoads();
}

TEST_F(CodexCliTest, MarketplaceTablesSurviveOurRewriteAndRemoval) {
  addMarketplace("first-market");
  ASSERT_THAT(writer_.Write("gpt-5").status, IsOk());
  EXPECT_THAT(marketplaces(), ElementsAre("first-market"));

  // Codex edits our file; the block must stay well-formed.
  addMarketplace("second-market");
  ASSERT_THAT(writer_.Inspect(),
              HasValue(ConfigStatus{true, true, std::string(settings::kServiceAPIOrigin) + "/v1",
                                    "gpt-5", "MIRAP_API_KEY", true}));

  ASSERT_THAT(writer_.Write("gpt-5-mini").status, IsOk());
  EXPECT_THAT(marketplaces(), ElementsAre("first-market", "second-market"));
  EXPECT_THAT(featureStates(kFlags), ElementsAre("true", "true"));
  EXPECT_TRUE(parseToml(testing::ReadFile(writer_.Path())));

  const auto removed = writer_.RemoveManaged();
  ASSERT_THAT(removed.status, IsOk());
  EXPECT_TRUE(removed.value.Changed);
  EXPECT_FALSE(removed.value.Removed);
  const std::string left = testing::ReadFile(writer_.Path());
  EXPECT_THAT(left, HasSubstr("[marketplaces.first-market]"));
  EXPECT_THAT(left, ::testing::Not(HasSubstr("Mirap")));
  EXPECT_THAT(marketplaces(), ElementsAre("first-market", "second-market"));
  expectPluginListLoads();
  EXPECT_THAT(writer_.Inspect(), HasValue(ConfigStatus{true, false, "", "", "", false}));
}

}  // namespace
}  // namespace vorlan::codex
