// The real binary's install and uninstall over generated config.toml files
// of the kinds users leave: the real Codex CLI loads each file afterwards
// whenever it loaded it before, or the command failed with a clear error
// and left both the profile and the configuration as they were.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codex/testing/config_generator.h"
#include "tests/e2e/e2e_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kKey = "sk-e2e-generated";
const std::string kProfile = "# my bashrc\nalias ll='ls -l'\n";

bool CodexLoads(const Sandbox& sandbox) {
  return sandbox.RunTool(CodexBinDir() + "/codex", {"features", "list"}).ExitStatus == 0;
}

// Runs `args`; a failure must name the config file, say what to change and
// leave both files as they were.
bool RunKeepingFilesOnFailure(const Sandbox& sandbox, const std::vector<std::string>& args) {
  const std::string config = ReadFile(sandbox.Config());
  const std::string profile = ReadFile(sandbox.Profile());
  const ProcessResult result = sandbox.Run(args);
  if (result.ExitStatus == 0) return true;
  EXPECT_THAT(result.Err, HasSubstr("refusing to change " + sandbox.Config() + ": ")) << config;
  EXPECT_EQ(ReadFile(sandbox.Config()), config);
  EXPECT_EQ(ReadFile(sandbox.Profile()), profile);
  return false;
}

TEST(GeneratedConfigE2ETest, InstallAndUninstallLeaveALoadableConfigOrChangeNothing) {
  codex::ConfigGenerator generator(7);
  int loaded = 0;
  for (int i = 0; i < 12; ++i) {
    Sandbox sandbox;
    sandbox.AddSecret(kKey);
    const std::string config = generator.Next();
    WriteFile(sandbox.Profile(), kProfile);
    WriteFile(sandbox.Config(), config);
    if (!CodexLoads(sandbox)) continue;
    ++loaded;

    if (RunKeepingFilesOnFailure(sandbox, {"install", "--api-key", kKey, "--model", "gpt-5"})) {
      EXPECT_TRUE(CodexLoads(sandbox)) << "after install:\n" << config;
    }
    if (RunKeepingFilesOnFailure(sandbox, {"uninstall", "--yes"})) {
      EXPECT_TRUE(CodexLoads(sandbox)) << "after uninstall:\n" << config;
    }
  }
  EXPECT_GT(loaded, 6);
}

// The refusal is known before anything is written: no file changes, and
// no backup holding the key is left behind.
TEST(GeneratedConfigE2ETest, ARefusedInstallSaysWhichLineToChangeAndWritesNothing) {
  Sandbox sandbox;
  sandbox.AddSecret(kKey);
  WriteFile(sandbox.Profile(), kProfile);
  const std::string config = "approval_policy = \"never\"\nfeatures = { goals = false }\n";
  WriteFile(sandbox.Config(), config);

  const ProcessResult result = sandbox.Run({"install", "--api-key", kKey, "--model", "gpt-5"});

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(result.Err, "write Codex configuration " + sandbox.Config() + ": refusing to change " +
                            sandbox.Config() +
                            ": line 2: features is an inline table; write it as a [features] "
                            "table\n");
  EXPECT_EQ(ReadFile(sandbox.Profile()), kProfile);
  EXPECT_EQ(ReadFile(sandbox.Config()), config);
  EXPECT_THAT(ListDir(sandbox.Home()), ElementsAre(".bashrc", ".codex"));
  EXPECT_THAT(ListDir(sandbox.CodexHome()), ElementsAre("config.toml"));
}

}  // namespace
}  // namespace vorlan::test_support
