// vorlan-sandbox as the demo runs it: a background process that tells where
// it listens through its state directory, serves the real binary, and stops
// cleanly on SIGTERM.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/e2e/sandbox_process.h"

namespace vorlan::test_support {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(SandboxToolTest, ServesTheCatalogToVorlanAndStopsOnSigterm) {
  TempDir run;
  const std::string state = run.Join("state");
  SandboxProcess sandbox_process(
      state, {"--key", "sk-sandbox-e2e", "--models=gpt-6,gpt-6-mini,gpt-5.6-codex,sora-gpt-6"});
  ASSERT_TRUE(sandbox_process.Serving());

  // The exports are what a script sources.
  Sandbox sandbox;
  sandbox.AddSecret("sk-sandbox-e2e");
  const ProcessResult exported = sandbox.RunTool(
      "/bin/bash",
      {"-c", R"(. "$1" && printf '%s\n%s\n' "$VORLAN_TEST_CA_FILE" "$VORLAN_TEST_CONNECT_TO")",
       "bash", state + "/sandbox.env"});
  const std::string port = ReadFile(state + "/port");
  const std::string local = "443:127.0.0.1:" + port.substr(0, port.size() - 1);
  EXPECT_EQ(exported.Out, state + "/ca.pem\napi.mirap.example:" + local +
                              ",git.mirap.example:" + local + ",raw.git.mirap.example:" + local +
                              ",mirap.example:" + local + "\n");
  sandbox.UseCatalog(state + "/ca.pem",
                     "api.mirap.example:443:127.0.0.1:" + port.substr(0, port.size() - 1));

  const ProcessResult doctor = sandbox.Run({"doctor"}, "", {"MIRAP_API_KEY=sk-sandbox-e2e"});
  EXPECT_THAT(doctor.Out, HasSubstr("\n模型目录：可用（3 个支持模型）\n"));
  const ProcessResult refused = sandbox.Run({"doctor"}, "", {"MIRAP_API_KEY=sk-other"});
  EXPECT_THAT(refused.Out, HasSubstr("\n  详情：model catalog returned HTTP 401 Unauthorized\n"));

  // A port that is taken is refused, not shared with the running sandbox.
  const std::string taken = port.substr(0, port.size() - 1);
  const ProcessResult second =
      RunProcess(VORLAN_SANDBOX_EXECUTABLE,
                 {.Args = {"--state-dir", run.Join("second"), "--key", "k", "--port", taken}});
  EXPECT_EQ(second.ExitStatus, 1);
  EXPECT_EQ(second.Err, "vorlan-sandbox: cannot listen on 127.0.0.1:" + taken + "\n");
  EXPECT_FALSE(PathExists(run.Join("second/sandbox.env")));

  EXPECT_EQ(sandbox_process.Stop(), 0);
  EXPECT_THAT(sandbox_process.Out(),
              MatchesRegex("vorlan-sandbox: serving https://api\\.mirap\\.example on "
                           "https://127\\.0\\.0\\.1:[0-9]+ \\(CA .*/state/ca\\.pem\\)\n"));
  EXPECT_EQ(sandbox_process.Err(), "");
  // Nobody is told to connect to a sandbox that is gone; what it was asked
  // stays for the test to read.
  EXPECT_THAT(ListDir(state),
              ElementsAre("ca.pem", "requests.jsonl", "server-key.pem", "server.pem"));
}

TEST(SandboxToolTest, RefusesToStartWithoutAKey) {
  TempDir run;
  const ProcessResult result =
      RunProcess(VORLAN_SANDBOX_EXECUTABLE, {.Args = {"--state-dir", run.Join("state")}});
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_THAT(result.Err, ::testing::StartsWith("vorlan-sandbox: --key is required\nUsage: "));
  EXPECT_FALSE(PathExists(run.Join("state")));
}

}  // namespace
}  // namespace vorlan::test_support
