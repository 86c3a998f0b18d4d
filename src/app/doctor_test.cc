/*
 * Runs RunDoctor against fakes and compares the printed report, the returned error and the log of
 * calls the fakes received. The fixture starts from a healthy setup; a test changes the fakes or
 * the pretend environment, then calls Doctor(), which builds a new Dependencies record from the
 * current members. The fakes are given one shared log, which is how the tests prove that a step
 * was skipped, for example that an invalid key never reached the catalog. The expected texts are
 * exact, so a change of wording in the report has to be made here too.
 */
#include "app/doctor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/reported_error.h"
#include "app/testing/fakes.h"
#include "base/paths.h"
#include "tests/support/matchers.h"
#include "tests/support/scoped_env.h"

namespace vorlan::app {
namespace {

using test_support::CallLog;
using test_support::FakeCatalog;
using test_support::FakeCodex;
using test_support::FakeExecutor;
using test_support::FakeProfile;
using ::testing::IsEmpty;
using vorlan::test_support::ErrorIs;
using vorlan::test_support::IsOk;

// The fakes' files, in the host's own form as the real writers name them.
const std::string kProfilePath = paths::Join("/home/u", ".zshrc");
// The config file lies directly in this directory, so the directory part of the config path gives
// the CODEX_HOME line its expected value.
const std::string kCodexHome = paths::Join("/home/u", ".codex");
const std::string kConfigPath = paths::Join(kCodexHome, "config.toml");

// The six lines that precede the key check when everything is healthy. It is built from the path
// constants above, which must stay defined before it because constants in one file are initialized
// in order.
const std::string kHealthyHead =
    "Node.js/npm 可用：node=/bin/node npm=/bin/npm\n"
    "Codex：/bin/codex (codex-cli 0.177.3)\n"
    "Codex 插件：可用\n"
    "CODEX_HOME：" +
    kCodexHome + "\nProfile：" + kProfilePath + "（managed=true）\nCodex TOML：" + kConfigPath +
    "（exists=true managed=true provider=OpenAI "
    "base_url=https://api.mirap.example/v1 env_key=MIRAP_API_KEY model=gpt-5 features=true）\n";

// Tests adjust the members before calling Doctor(). The constructor gives the profile a managed
// block and the Codex config a full set of values, which match kHealthyHead.
class DoctorTest : public ::testing::Test {
 protected:
  DoctorTest() {
    profile_->HasBlock = true;
    codex_->Inspection = codex::ConfigStatus{.Exists = true,
                                             .Managed = true,
                                             .BaseURL = "https://api.mirap.example/v1",
                                             .Model = "gpt-5",
                                             .EnvKey = "MIRAP_API_KEY",
                                             .FeaturesOK = true};
  }

  // Builds the record from the members as they are now, so an exec_ replaced inside a test is
  // picked up by the next call. Tests that need an absent collaborator clear it in the returned
  // copy.
  Dependencies Deps() {
    Dependencies d;
    d.Catalog = catalog_;
    d.Runtime.Exec = exec_;
    d.Profile = profile_;
    d.Codex = codex_;
    d.Env = test_support::FakeEnv(env_);
    d.Out = &out_;
    return d;
  }

  Status Doctor(const Dependencies& d) { return RunDoctor(Context::Background(), d); }
  Status Doctor() { return Doctor(Deps()); }

  // Compares whole log entries, not prefixes: "catalog sk" would not match the entry "catalog
  // sk-secret".
  bool Ran(std::string_view call) const {
    return std::ranges::find(log_, std::string(call)) != log_.end();
  }

  // Declared before the fakes that are given its address, so it is constructed before them and
  // destroyed after the fixture's pointers to them.
  CallLog log_;
  std::shared_ptr<FakeExecutor> exec_ = FakeExecutor::Healthy(&log_);
  std::shared_ptr<FakeProfile> profile_ = std::make_shared<FakeProfile>(&log_, kProfilePath);
  std::shared_ptr<FakeCodex> codex_ = std::make_shared<FakeCodex>(&log_, kConfigPath);
  std::shared_ptr<FakeCatalog> catalog_ =
      std::make_shared<FakeCatalog>(&log_, std::vector<std::string>{"gpt-5", "gpt-5-mini"});
  std::map<std::string, std::string> env_;
  StringWriter out_;
};

// The six lines of kHealthyHead and the warning make seven. A missing key is not a failure, so the
// status stays Ok.
TEST_F(DoctorTest, HealthyWithoutKeyIsSevenLines) {
  EXPECT_THAT(Doctor(), IsOk());
  EXPECT_EQ(out_.str(),
            std::string(kHealthyHead) + "警告：当前终端未加载 MIRAP_API_KEY（未请求模型目录）\n");
  EXPECT_FALSE(Ran("catalog "));
}

TEST_F(DoctorTest, LoadedKeyIsCheckedAgainstTheCatalogAndNeverShown) {
  env_["MIRAP_API_KEY"] = "sk-secret";
  EXPECT_THAT(Doctor(), IsOk());
  EXPECT_EQ(out_.str(), std::string(kHealthyHead) +
                            "MIRAP_API_KEY 已在当前终端加载（值已隐藏）\n"
                            "模型目录：可用（2 个支持模型）\n");
  EXPECT_TRUE(Ran("catalog sk-secret"));

  // The writer keeps collecting across runs; clearing it leaves only the second report to compare.
  out_.clear();
  catalog_->Answer = std::vector<std::string>{};
  EXPECT_THAT(Doctor(), IsOk());
  EXPECT_THAT(out_.str(), ::testing::EndsWith("模型目录：警告，没有可用的支持模型\n"));
}

TEST_F(DoctorTest, EveryCheckRunsAndTheFirstFailureIsReported) {
  // Three checks are made to fail. Node.js is checked first, so its error is returned, while the
  // profile and catalog failures still appear in the report.
  exec_->Outputs["node --version"] = "v18.19.0\n";
  profile_->HasBlock = Error("open /home/u/.zshrc: permission denied");
  env_["MIRAP_API_KEY"] = "sk-secret";
  catalog_->Answer = Error("catalog request failed: 401 Unauthorized");

  auto status = Doctor();
  EXPECT_THAT(status, ErrorIs("node.js 20 or newer is required (found 18)"));
  EXPECT_TRUE(IsReportedError(status.error()));
  EXPECT_EQ(out_.str(),
            "Node.js/npm：检查失败：node.js 20 or newer is required (found 18)\n"
            "Codex：/bin/codex (codex-cli 0.177.3)\n"
            "Codex 插件：可用\n"
            "CODEX_HOME：" +
                kCodexHome +
                "\n"
                "Profile：检查失败\n"
                "  详情：open /home/u/.zshrc: permission denied\n"
                "Codex TOML：" +
                kConfigPath +
                "（exists=true managed=true provider=OpenAI "
                "base_url=https://api.mirap.example/v1 env_key=MIRAP_API_KEY model=gpt-5 "
                "features=true）\n"
                "MIRAP_API_KEY 已在当前终端加载（值已隐藏）\n"
                "模型目录：检查失败\n"
                "  详情：catalog request failed: 401 Unauthorized\n");
}

TEST_F(DoctorTest, TextFromTheCatalogAndTheCodexCLIIsShownEscaped) {
  // The literal is split after the byte 9B because a hex escape takes in every hex digit that
  // follows, and the 2 would become part of it. The bytes C2 9B are the UTF-8 form of the control
  // character U+009B.
  exec_->Outputs["codex --version"] =
      "codex-cli 1.0\x1b]0;pwned\x07 \xC2\x9B"
      "2J\n";
  env_["MIRAP_API_KEY"] = "sk-secret";
  catalog_->Answer = Error("model catalog returned HTTP 500 \x1b]0;pwned\x07\x1b[2J\x7f");

  // The error keeps the text as sent; only the report escapes it.
  EXPECT_THAT(Doctor(), ErrorIs("model catalog returned HTTP 500 \x1b]0;pwned\x07\x1b[2J\x7f"));
  EXPECT_THAT(out_.str(),
              ::testing::HasSubstr(R"(Codex：/bin/codex (codex-cli 1.0\x1b]0;pwned\a \u009b2J))"
                                   "\n"));
  EXPECT_THAT(out_.str(), ::testing::EndsWith(
                              "模型目录：检查失败\n"
                              R"(  详情：model catalog returned HTTP 500 \x1b]0;pwned\a\x1b[2J\x7f)"
                              "\n"));
}

// With Node.js healthy, the profile is the first check to fail, so its error is returned instead
// of the catalog's.
TEST_F(DoctorTest, ProfileFailureComesBeforeCatalogFailure) {
  profile_->HasBlock = Error("open /home/u/.zshrc: permission denied");
  env_["MIRAP_API_KEY"] = "sk-secret";
  catalog_->Answer = Error("catalog request failed: 401 Unauthorized");
  EXPECT_THAT(Doctor(), ErrorIs("open /home/u/.zshrc: permission denied"));
}

// Each case changes a healthy executor and gives the lines expected between the Node.js line and
// the CODEX_HOME line. Checking them together with both neighbors also proves that no extra line
// slips in.
TEST_F(DoctorTest, CodexCLIStates) {
  struct Case {
    std::string name;
    std::function<void(FakeExecutor&)> setup;
    std::string lines;
    std::string error;  // "" for success
    // Whether the plugin help command should have been run. It is false when Codex is missing or
    // its version check fails, since the doctor stops before the probe.
    bool probed;
  };
  const Case cases[] = {
      {"missing", [](FakeExecutor& e) { e.Paths.erase("codex"); },
       "Codex：未安装\nCodex 插件：不可用（Codex 未安装）\n", "", false},
      {"no plugin support",
       [](FakeExecutor& e) {
         // The capital letter matters: this output is expected to count as no plugin support.
         e.Outputs["codex plugin --help"] = "Usage: codex plugin Marketplace\n";
       },
       "Codex：/bin/codex (codex-cli 0.177.3)\nCodex 插件：当前 Codex 不支持，请运行 vorlan "
       "update\n",
       "", true},
      {"version fails",
       [](FakeExecutor& e) { e.Outputs["codex --version"] = Error("exit status 2"); },
       "Codex：检查失败\n  详情：check Codex version: exit status 2\nCodex 插件：检查失败\n",
       "check Codex version: exit status 2", false},
      {"plugin probe fails",
       [](FakeExecutor& e) { e.Outputs["codex plugin --help"] = Error("exit status 1"); },
       "Codex：/bin/codex (codex-cli 0.177.3)\nCodex 插件：检查失败\n"
       "  详情：detect Codex plugin: exit status 1\n",
       "detect Codex plugin: exit status 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ran searches the whole log, so a probe left over from the case before would make a case that
    // expects none fail.
    log_.clear();
    out_.clear();
    // A new executor undoes the previous setup, such as the codex path erased by the first case.
    exec_ = FakeExecutor::Healthy(&log_);
    c.setup(*exec_);
    auto status = Doctor();
    if (c.error.empty()) {
      EXPECT_THAT(status, IsOk());
    } else {
      EXPECT_THAT(status, ErrorIs(c.error));
    }
    EXPECT_THAT(out_.str(), ::testing::HasSubstr("Node.js/npm 可用：node=/bin/node npm=/bin/npm\n" +
                                                 c.lines + "CODEX_HOME：" + kCodexHome + "\n"));
    EXPECT_EQ(Ran("exec codex plugin --help"), c.probed);
  }
}

TEST_F(DoctorTest, InvalidKeyIsNotSentToTheCatalog) {
  // The trailing space is what makes the key invalid. The log check at the end of the test carries
  // the same space, because the entry would hold the key as it was passed.
  env_["MIRAP_API_KEY"] = "sk-secret ";
  EXPECT_THAT(Doctor(), ErrorIs("API key has leading or trailing whitespace"));
  EXPECT_THAT(
      out_.str(),
      ::testing::EndsWith("MIRAP_API_KEY 已在当前终端加载，但格式无效（值已隐藏，未请求模型目录）\n"
                          "  详情：API key has leading or trailing whitespace\n"));
  EXPECT_THAT(out_.str(), ::testing::Not(::testing::HasSubstr("sk-secret")));
  EXPECT_FALSE(Ran("catalog sk-secret "));
}

// Without a profile and a Codex writer their lines vanish and the directory falls back to a dot.
// The absent catalog is the one that yields an error, and it has no detail line.
TEST_F(DoctorTest, AbsentCollaborators) {
  env_["MIRAP_API_KEY"] = "sk-secret";
  Dependencies d = Deps();
  d.Profile = nullptr;
  d.Codex = nullptr;
  d.Catalog = nullptr;
  EXPECT_THAT(Doctor(d), ErrorIs("model catalog is unavailable"));
  EXPECT_EQ(out_.str(),
            "Node.js/npm 可用：node=/bin/node npm=/bin/npm\n"
            "Codex：/bin/codex (codex-cli 0.177.3)\n"
            "Codex 插件：可用\n"
            "CODEX_HOME：.\n"
            "MIRAP_API_KEY 已在当前终端加载（值已隐藏）\n"
            "模型目录：检查失败\n");
}

TEST_F(DoctorTest, CodexConfigFailureAndEmptyValues) {
  codex_->Inspection = Error("read config.toml: is a directory");
  EXPECT_THAT(Doctor(), ErrorIs("read config.toml: is a directory"));
  EXPECT_THAT(out_.str(), ::testing::HasSubstr(
                              "Codex TOML：检查失败\n  详情：read config.toml: is a directory\n"));

  out_.clear();
  // A default status stands for a config that does not exist. That is not a failure: the values
  // print as blank or false, and the fixed provider remains.
  codex_->Inspection = codex::ConfigStatus{};
  EXPECT_THAT(Doctor(), IsOk());
  EXPECT_THAT(out_.str(),
              ::testing::HasSubstr("Codex TOML：" + kConfigPath +
                                   "（exists=false managed=false "
                                   "provider=OpenAI base_url= env_key= model= features=false）\n"));
}

// The record is the doctor's only view of the environment: the process's
// own variables are not read behind its back.
TEST_F(DoctorTest, WithoutEnvLookupNoKeyIsLoaded) {
  // The process variable is set on purpose: a doctor that read it directly would report a loaded
  // key and ask the catalog.
  vorlan::test_support::ScopedEnv key("MIRAP_API_KEY", "sk-process");
  Dependencies d = Deps();
  d.Env = nullptr;
  EXPECT_THAT(Doctor(d), IsOk());
  EXPECT_EQ(out_.str(),
            std::string(kHealthyHead) + "警告：当前终端未加载 MIRAP_API_KEY（未请求模型目录）\n");
  EXPECT_FALSE(Ran("catalog sk-process"));
}

}  // namespace
}  // namespace vorlan::app
