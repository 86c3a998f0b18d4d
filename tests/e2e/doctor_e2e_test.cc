// vorlan doctor on the real binary: the report line for line, healthy and
// failing, with nothing on the error stream.
#include <signal.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/e2e/e2e_sandbox.h"
#include "tests/support/fake_tool.h"

namespace vorlan::test_support {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

constexpr const char* kKey = "sk-e2e-doctor";
// Four models are served, but the healthy report counts 3, so the list has to keep one that is not
// supported.
const std::vector<std::string> kModels = {"gpt-6", "gpt-6-mini", "gpt-5.6-codex", "sora-gpt-6"};

// The brackets and the colon are full-width characters, and the fields must be given in the order
// in which the doctor prints them.
std::string ConfigLine(const Sandbox& sandbox, const std::string& fields) {
  return "Codex TOML：" + sandbox.Config() + "（" + fields + "）\n";
}

TEST(DoctorTest, HealthyInstallReportsEveryCheck) {
  Sandbox sandbox;
  // The server is declared before the runs and lives to the end of the test; the sandbox keeps
  // only its address and CA file as text.
  CatalogServer catalog(kKey, kModels);
  sandbox.UseCatalog(catalog);
  sandbox.AddSecret(kKey);
  ASSERT_EQ(sandbox.Run({"--api-key", kKey, "--model", "gpt-6"}).ExitStatus, 0);

  // The key is handed over in the environment because the doctor looks at the current terminal.
  // Having it in the profile that the install just wrote would not be enough.
  const ProcessResult result = sandbox.Run({"doctor"}, "", {std::string("MIRAP_API_KEY=") + kKey});

  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Err, "");
  // The report is compared as a whole, so a line added, dropped or moved fails the test.
  EXPECT_EQ(result.Out,
            "Node.js/npm 可用：node=" + NodeBinDir() + "/node npm=" + NodeBinDir() + "/npm\n" +
                "Codex：" + CodexBinDir() + "/codex (codex-cli 0.177.3)\n" +
                "Codex 插件：可用\n"
                "CODEX_HOME：" +
                sandbox.CodexHome() + "\n" + "Profile：" + sandbox.Profile() +
                "（managed=true）\n" +
                ConfigLine(sandbox,
                           "exists=true managed=true provider=OpenAI "
                           "base_url=https://api.mirap.example/v1 env_key=MIRAP_API_KEY "
                           "model=gpt-6 features=true") +
                "MIRAP_API_KEY 已在当前终端加载（值已隐藏）\n"
                "模型目录：可用（3 个支持模型）\n");
  // One request for both runs: the doctor made it, and an install with the key and model on its
  // command line asked for nothing.
  EXPECT_EQ(catalog.Requests(), 1);
}

TEST(DoctorTest, FailingChecksAreAllShownAndTheStatusIsOne) {
  Sandbox sandbox;
  // This server accepts a different key from the one the doctor is given, which leads to the 401
  // in the last line.
  CatalogServer catalog("sk-e2e-other", kModels);
  sandbox.UseCatalog(catalog);
  sandbox.AddSecret(kKey);
  // The fake directory comes first on PATH, so this node hides the real one, and the report's
  // "found 18" comes from v18.19.0.
  WriteFakeTool(sandbox.FakeBinDir(), "node", "echo v18.19.0");
  sandbox.SetToolPath({NodeBinDir(), "/usr/bin", "/bin"});  // no Codex

  const ProcessResult result = sandbox.Run({"doctor"}, "", {std::string("MIRAP_API_KEY=") + kKey});

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Err, "");
  // A failed Node check does not end the report: the later checks run and print their own results.
  EXPECT_EQ(result.Out,
            "Node.js/npm：检查失败：node.js 20 or newer is required (found 18)\n"
            "Codex：未安装\n"
            "Codex 插件：不可用（Codex 未安装）\n"
            "CODEX_HOME：" +
                sandbox.CodexHome() + "\n" + "Profile：" + sandbox.Profile() +
                "（managed=false）\n" +
                ConfigLine(sandbox,
                           "exists=false managed=false provider=OpenAI base_url= env_key= "
                           "model= features=false") +
                "MIRAP_API_KEY 已在当前终端加载（值已隐藏）\n"
                "模型目录：检查失败\n"
                "  详情：model catalog returned HTTP 401 Unauthorized\n");
  // The doctor only reads.
  EXPECT_TRUE(ListDir(sandbox.Home()).empty());
}

TEST(DoctorTest, KeyLineWithoutAUsableKeyAsksNoCatalog) {
  Sandbox sandbox;
  CatalogServer catalog(kKey, kModels);
  sandbox.UseCatalog(catalog);
  sandbox.AddSecret(kKey);
  // A key that is not set is just a warning and leaves the status at 0, while one that is set but
  // malformed makes it 1.
  const struct {
    std::vector<std::string> env;
    int status;
    std::string tail;
  } cases[] = {
      {{}, 0, "警告：当前终端未加载 MIRAP_API_KEY（未请求模型目录）\n"},
      {{std::string("MIRAP_API_KEY=") + kKey + " "},
       1,
       "MIRAP_API_KEY 已在当前终端加载，但格式无效（值已隐藏，未请求模型目录）\n"
       "  详情：API key has leading or trailing whitespace\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = sandbox.Run({"doctor"}, "", c.env);
    EXPECT_EQ(result.ExitStatus, c.status);
    EXPECT_EQ(result.Err, "");
    // The config line is matched together with the tail, so nothing may stand between the two or
    // after them.
    EXPECT_THAT(result.Out, EndsWith(ConfigLine(sandbox,
                                                "exists=false managed=false provider=OpenAI "
                                                "base_url= env_key= model= features=false") +
                                     c.tail));
  }
  // Checked after both runs, so neither case may have asked.
  EXPECT_EQ(catalog.Requests(), 0);
}

// A Codex CLI that answers and exits while something it left running holds
// its output: the doctor reads the answer and goes on, as the exit decides.
TEST(DoctorTest, ACodexThatLeavesAProcessHoldingItsOutputIsReadOnItsExit) {
  Sandbox sandbox;
  // The fake adds one process ID per call, and the doctor calls it more than once, hence the
  // append.
  const std::string pids = sandbox.Join("left-running");
  // Longer than the run's own limit: a doctor that waited for the pipe
  // would be killed first.
  const std::string codex = WriteFakeTool(sandbox.FakeBinDir(), "codex",
                                          "sleep 300 & echo $! >> '" + pids +
                                              "'\n"
                                              "case \"$1\" in\n"
                                              "  --version) echo 'codex-cli 9.9.9' ;;\n"
                                              "  plugin) echo 'Commands: marketplace' ;;\n"
                                              "esac\n");

  const ProcessResult result = sandbox.Run({"doctor"});
  // The text outlives the loop: the lines are views into it.
  const std::string left_running = ReadFile(pids);
  // The sleeping processes would outlive the test by minutes, so they are killed here. A piece of
  // text without digits would make stoi throw, which is why empty lines are passed over.
  for (const std::string_view pid : text::SplitLines(left_running)) {
    if (!pid.empty()) ::kill(std::stoi(std::string(pid)), SIGKILL);
  }

  // No key is set in this run, which by itself is no failure.
  EXPECT_EQ(result.ExitStatus, 0) << result.Out;
  EXPECT_EQ(result.Err, "");
  EXPECT_THAT(result.Out, HasSubstr("\nCodex：" + codex +
                                    " (codex-cli 9.9.9)\nCodex 插件：可用\nCODEX_HOME："));
}

}  // namespace
}  // namespace vorlan::test_support
