#include "app/update.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/testing/fakes.h"
#include "tests/support/matchers.h"

namespace vorlan::app {
namespace {

using test_support::CallLog;
using test_support::FakeExecutor;
using ::testing::ElementsAreArray;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;

constexpr const char* kNpmUpdate = "run npm install -g @openai/codex@latest";

// The fake programs, with npm's global install changing what is found
// afterwards as scripted.
class UpdatingExecutor final : public os::CommandExecutor {
 public:
  explicit UpdatingExecutor(CallLog* log) : programs(FakeExecutor::Healthy(log)) {
    after_update = [](FakeExecutor& exec) {
      exec.Outputs["codex --version"] = "codex-cli 0.178.0\n";
    };
  }
  Result<std::string> LookPath(std::string_view name) const override {
    return programs->LookPath(name);
  }
  Result<std::string> Output(const Context& ctx, std::string_view name,
                             const std::vector<std::string>& args) const override {
    return programs->Output(ctx, name, args);
  }
  Status Run(const Context& ctx, std::string_view name, const std::vector<std::string>& args,
             Reader& in, Writer& out, Writer& err) const override {
    Status ran = programs->Run(ctx, name, args, in, out, err);
    if (ran && name == "npm") after_update(*programs);
    return ran;
  }

  // Held through a pointer so that the const Run can still change the programs behind it.
  std::shared_ptr<FakeExecutor> programs;
  std::function<void(FakeExecutor&)> after_update;
};

class FakeSelfUpdater final : public selfupdate::SelfUpdater {
 public:
  explicit FakeSelfUpdater(CallLog* log) : log_(log) {}
  Result<selfupdate::SelfUpdateResult> Update(const Context&, std::string_view current, Writer& out,
                                              Writer& errOut) const override {
    // Logged before the answer is given, so a call that returns an error shows in the log as well.
    log_->push_back("selfupdate " + std::string(current));
    // The markers show in the tests which stream each write reached and where it falls among
    // RunUpdate's own lines.
    std::ignore = out.Write("[helper out]");
    std::ignore = errOut.Write("[helper err]");
    return answer;
  }
  // The fields are status, current version, target version and staged path. A case may replace the
  // whole answer, also with an Error.
  Result<selfupdate::SelfUpdateResult> answer =
      selfupdate::SelfUpdateResult{"current", "v0.2.0", "v0.2.0", ""};

 private:
  CallLog* log_;
};

struct World {
  // Declared ahead of exec and updater, which are given its address, so it is built before them
  // and outlives them.
  CallLog log;
  std::shared_ptr<UpdatingExecutor> exec = std::make_shared<UpdatingExecutor>(&log);
  std::shared_ptr<FakeSelfUpdater> updater = std::make_shared<FakeSelfUpdater>(&log);
  StringWriter out;
  StringWriter err;
  Dependencies deps;

  // deps points at this object's own out and err, so a World has to stay where it was built; a
  // copy would still write to the first one's streams.
  World() {
    deps.Runtime.Exec = exec;
    deps.SelfUpdater = updater;
    deps.Version = "v0.2.0";
    deps.Out = &out;
    deps.Err = &err;
  }
};

// The log of a Codex update that runs to its end, with the version lookup on both sides of npm.
const std::vector<std::string> kCodexSteps = {"exec node --version", "exec codex --version",
                                              kNpmUpdate, "exec codex --version"};

// Takes steps by value, so the shared kCodexSteps is left unchanged.
std::vector<std::string> With(std::vector<std::string> steps, const std::string& last) {
  steps.push_back(last);
  return steps;
}

TEST(RunUpdateTest, TheCodexCLIFirstThenTheExecutable) {
  const selfupdate::SelfUpdateResult scheduled{"scheduled", "v0.2.0", "v0.3.0",
                                               "/opt/vorlan/.vorlan-update-17"};
  const struct {
    const char* name;
    bool self;
    std::function<void(World&)> setup;
    std::vector<std::string> log;
    std::string out;
    std::optional<std::string> error;
  } cases[] = {
      {"up to date", false, [](World&) {}, With(kCodexSteps, "selfupdate v0.2.0"),
       "Codex updated: /bin/codex (codex-cli 0.178.0)\n[helper out]vorlan is up to date: v0.2.0\n",
       std::nullopt},
      {"scheduled without node",
       true,
       [&](World& w) {
         w.exec->programs->Paths.erase("node");
         w.updater->answer = scheduled;
       },
       {"selfupdate v0.2.0"},
       "[helper out]vorlan update scheduled: v0.3.0 (staged at /opt/vorlan/.vorlan-update-17)\n",
       std::nullopt},
      {"scheduled without a staged path",
       true,
       [&](World& w) {
         w.updater->answer = selfupdate::SelfUpdateResult{"scheduled", "", "v0.3.0", ""};
       },
       {"selfupdate v0.2.0"},
       "[helper out]vorlan update scheduled: v0.3.0\n",
       std::nullopt},
      {"nothing to say",
       true,
       [](World& w) {
         w.updater->answer = selfupdate::SelfUpdateResult{"current", "", "v0.3.0", ""};
       },
       {"selfupdate v0.2.0"},
       "[helper out]",
       std::nullopt},
      {"an unknown status",
       true,
       [](World& w) {
         w.updater->answer = selfupdate::SelfUpdateResult{"pending", "v0.2.0", "v0.3.0", "/p"};
       },
       {"selfupdate v0.2.0"},
       "[helper out]",
       std::nullopt},
      {"no node",
       false,
       [](World& w) { w.exec->programs->Paths.erase("node"); },
       {},
       "",
       "node executable is required: exec: \"node\": executable file not found"},
      {"no Codex CLI",
       false,
       [](World& w) { w.exec->programs->Paths.erase("codex"); },
       {"exec node --version"},
       "",
       "codex CLI is not installed; run vorlan install first"},
      {"npm fails",
       false,
       [](World& w) { w.exec->programs->RunResult = Error("exit status 1"); },
       {"exec node --version", "exec codex --version", kNpmUpdate},
       "",
       "update Codex CLI: exit status 1"},
      {"Codex CLI gone after the update",
       false,
       [](World& w) {
         w.exec->after_update = [](FakeExecutor& exec) { exec.Paths.erase("codex"); };
       },
       {"exec node --version", "exec codex --version", kNpmUpdate},
       "",
       "codex CLI was not found after update (previously codex-cli 0.177.3 at /bin/codex)"},
      {"self-update fails after Codex", false,
       [](World& w) {
         w.updater->answer =
             Error("fetch release manifest: Get \"https://mirap.example\": refused");
       },
       With(kCodexSteps, "selfupdate v0.2.0"),
       "Codex updated: /bin/codex (codex-cli 0.178.0)\n[helper out]",
       "codex updated successfully, but vorlan self-update failed: fetch release manifest: Get "
       "\"https://mirap.example\": refused"},
      {"self-update alone fails",
       true,
       [](World& w) { w.updater->answer = Error("invalid manifest signature"); },
       {"selfupdate v0.2.0"},
       "[helper out]",
       "invalid manifest signature"},
      {"no self-updater after Codex", false, [](World& w) { w.deps.SelfUpdater = nullptr; },
       kCodexSteps, "Codex updated: /bin/codex (codex-cli 0.178.0)\n",
       "codex updated successfully, but vorlan self-update failed: vorlan self-update is "
       "unavailable"},
      {"no self-updater",
       true,
       [](World& w) { w.deps.SelfUpdater = nullptr; },
       {},
       "",
       "vorlan self-update is unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    c.setup(world);
    const Status status = RunUpdate(Context::Background(), UpdateOptions{c.self}, world.deps);
    if (c.error) {
      EXPECT_THAT(status, ErrorIs(*c.error));
    } else {
      EXPECT_THAT(status, IsOk());
    }
    EXPECT_THAT(world.log, ElementsAreArray(c.log));
    EXPECT_EQ(world.out.str(), c.out);
  }
}

// The fake updater writes to both streams regardless, so this run passes only if null streams are
// replaced before use. The log shows that both halves still ran.
TEST(RunUpdateTest, AbsentStreamsDiscard) {
  World world;
  world.deps.Out = nullptr;
  world.deps.Err = nullptr;
  world.updater->answer = selfupdate::SelfUpdateResult{"scheduled", "v0.2.0", "v0.3.0", "/p"};
  EXPECT_THAT(RunUpdate(Context::Background(), UpdateOptions{false}, world.deps), IsOk());
  EXPECT_THAT(world.log, ElementsAreArray(With(kCodexSteps, "selfupdate v0.2.0")));
}

// With Self set the Codex programs never run, so the error stream holds just the updater's marker.
TEST(RunUpdateTest, TheSelfUpdaterGetsTheErrorStream) {
  World world;
  EXPECT_THAT(RunUpdate(Context::Background(), UpdateOptions{true}, world.deps), IsOk());
  EXPECT_EQ(world.err.str(), "[helper err]");
}

}  // namespace
}  // namespace vorlan::app
