// Plugin names that mean something to cmd.exe, passed by the Windows build
// to a codex.cmd: a batch file runs through cmd.exe, which reads `&`, `|`,
// `<`, `>` and `^` as its own outside quotes and expands `%NAME%` even
// inside them, so each name must reach the batch file as the text typed and
// run nothing.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/wine_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::EndsWith;

TEST(WinePluginTest, NamesReachCodexCmdAsTextAndRunNothing) {
  VORLAN_REQUIRE_WINE();
  WineSandbox sandbox;
  // Expanded on the line that starts codex.cmd, the variable would close
  // the quotes and write the file "pwned". Wine's cmd.exe, unlike
  // Windows', expands `%NAME%` once more in the text of a batch file's
  // arguments; codex.cmd gives the variable a harmless value of its own
  // first, so that this second expansion shows as "(batch)" where Windows
  // would record the name as typed.
  sandbox.WriteFakeTools({"set \"VORLAN_E2E_MARK=(batch)\""});
  const std::vector<std::string> env = {"VORLAN_E2E_MARK=\"&echo>pwned&\""};
  const struct {
    std::string name;
    std::string recorded;  // what codex.cmd writes under wine
  } cases[] = {
      {"a&echo>pwned", "a&echo>pwned"},
      {"up^&echo>pwned|more", "up^&echo>pwned|more"},
      {"b!PATH!(c)<x", "b!PATH!(c)<x"},
      {"100%VORLAN_E2E_MARK%", "100(batch)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult added = sandbox.Run({"plugin", "add", c.name}, "", env);
    EXPECT_EQ(added.ExitStatus, 0) << added.Out << added.Err;
    EXPECT_EQ(added.Err, "");
    EXPECT_THAT(sandbox.CodexCalls(), EndsWith("\"plugin\" \"add\" \"" + c.recorded + "\"\r\n"));
    EXPECT_FALSE(PathExists(sandbox.Home() + "/pwned"));
    EXPECT_FALSE(PathExists(sandbox.FakeBinDir() + "/pwned"));
  }
}

}  // namespace
}  // namespace vorlan::test_support
