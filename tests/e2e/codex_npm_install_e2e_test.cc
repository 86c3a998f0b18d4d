// With no Codex CLI on PATH the installer runs the real
// `npm install -g @openai/codex@latest` (into a sandbox npm prefix) and
// carries on with the Codex it installed. It needs the npm registry.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CodexNpmInstallTest, InstallsCodexThroughNpmAndCarriesOn) {
  Sandbox sandbox;
  const std::string key = "sk-e2e-npm";
  sandbox.AddSecret(key);
  const std::string prefix = sandbox.Join("npm-prefix");
  sandbox.SetToolPath({prefix + "/bin", NodeBinDir(), "/usr/bin", "/bin"});
  std::vector<std::string> npm_env = {
      "NPM_CONFIG_PREFIX=" + prefix,
      // Shared between runs so that a second run downloads nothing.
      "NPM_CONFIG_CACHE=" + std::string(VORLAN_BINARY_DIR) + "/e2e-npm-cache",
      "NPM_CONFIG_UPDATE_NOTIFIER=false", "NPM_CONFIG_FUND=false", "NPM_CONFIG_AUDIT=false"};
  for (const std::string& entry : MachineNetworkEnv()) npm_env.push_back(entry);
  ASSERT_FALSE(PathExists(prefix + "/bin/codex"));

  const ProcessResult result =
      sandbox.Run({"--api-key", key, "--model", "gpt-6"}, "", npm_env, std::chrono::seconds(540));

  ASSERT_EQ(result.ExitStatus, 0) << result.Out << result.Err;
  EXPECT_THAT(result.Out, StartsWith("正在安装 OpenAI Codex CLI…\n"));
  EXPECT_THAT(result.Out, EndsWith("环境变量已写入：" + sandbox.Profile() + "\nCodex 配置已写入：" +
                                   sandbox.Config() +
                                   "\n安装完成。请在启动 Codex 的同一环境重新加载 profile，"
                                   "并完全退出后重启 Codex。\n"));
  EXPECT_EQ(ReadFile(sandbox.Config()), FreshConfig("gpt-6"));

  // The Codex npm put into the prefix works and is the one vorlan now finds.
  const ProcessResult version = sandbox.RunTool(prefix + "/bin/codex", {"--version"}, npm_env);
  EXPECT_EQ(version.ExitStatus, 0) << version.Err;
  EXPECT_THAT(version.Out, StartsWith("codex-cli "));
  const ProcessResult doctor = sandbox.Run({"doctor"}, "", npm_env);
  EXPECT_THAT(doctor.Out, HasSubstr("Codex：" + prefix + "/bin/codex (" +
                                    version.Out.substr(0, version.Out.find('\n')) + ")\n"));
}

}  // namespace
}  // namespace vorlan::test_support
