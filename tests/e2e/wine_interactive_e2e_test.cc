// The Windows build's interactive installer under wine, on a
// pseudo-terminal of which wine makes the program's console: the secret key
// question, the model and a plugin chosen with the arrow keys, the plugin
// installed through codex.cmd, and the files written.
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/e2e/wine_sandbox.h"

namespace vorlan::test_support {
namespace {

using ::testing::HasSubstr;

constexpr PtySession::Duration kStep{60000};

// Wine's console takes the terminal over (no line buffering, no echo) a
// moment after the program has started, possibly after its first prompt
// shows; what is typed before is echoed by the terminal itself and reaches
// the console as a line ended by a line feed, which is not the Enter key.
// So keys wait for the terminal to be raw, as a Windows console is from
// the start.
void TypeOnTerminal(PtySession& pty, std::string_view keys) {
  const auto deadline = std::chrono::steady_clock::now() + kStep;
  while ((pty.Mode().Local & ICANON) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(pty.Mode().Local & (ICANON | ECHO), 0u) << "wine's console never took the terminal";
  pty.Type(keys);
}

TEST(WineInteractiveTest, TypedKeyArrowKeysAndAPluginInstall) {
  VORLAN_REQUIRE_WINE();
  WineSandbox sandbox;
  sandbox.WriteFakeTools();
  const std::string key = "sk-e2e-wine-typed";
  sandbox.AddSecret(key);
  WineServices services(key, {"gpt-6", "gpt-6-mini", "gpt-5.6-codex", "sora-gpt-6"});
  sandbox.UseServices(services);

  std::unique_ptr<PtySession> pty = sandbox.Spawn(WindowsVorlan(), {});
  std::string transcript = pty->ReadUntil("Mirap API Key（直接回车保留当前 Key）：", kStep);
  EXPECT_THAT(transcript, HasSubstr("Mirap AI CLI 交互式安装器"));
  TypeOnTerminal(*pty, key + "\r");
  // The filter drops the video model the catalog also lists.
  transcript += pty->ReadUntil("  gpt-5.6-codex", kStep);
  // Typed on the terminal, an arrow key reaches the program under wine as
  // no character at all; on Windows it arrives as this escape sequence.
  sandbox.TypeOnConsole(std::string(keys::kDown) + std::string(keys::kDown));
  transcript += pty->ReadUntil("> gpt-5.6-codex", kStep);
  TypeOnTerminal(*pty, keys::kEnter);

  // The mirror's plugins, read over WinHTTP from the Git host.
  transcript += pty->ReadUntil("  [ ] github (github) [main @ vorlan-openai-curated]", kStep);
  sandbox.TypeOnConsole(keys::kDown);
  transcript += pty->ReadUntil("> [ ] github", kStep);
  TypeOnTerminal(*pty, keys::kSpace);
  transcript += pty->ReadUntil("> [x] github", kStep);
  TypeOnTerminal(*pty, keys::kEnter);
  transcript += pty->ReadToEnd(kStep);
  const std::optional<int> status = pty->Wait(kStep);

  ASSERT_TRUE(status && WIFEXITED(*status)) << transcript;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << transcript;
  sandbox.ExpectNoSecret(transcript, "the terminal");
  EXPECT_THAT(transcript, HasSubstr("环境变量已写入：" + WinePath(sandbox.Profile())));
  EXPECT_THAT(transcript, HasSubstr("安装完成。请在启动 Codex 的同一环境重新加载 profile"));
  EXPECT_EQ(ReadFile(sandbox.Profile()), FreshPowerShellProfile("'" + key + "'"));
  EXPECT_EQ(ReadFile(sandbox.Config()), FreshConfig("gpt-5.6-codex"));
  // The Codex CLI registers the local adapter of the mirror, by its
  // Windows path, and then adds the plugin from it.
  const std::string adapter = sandbox.CodexHome() + "/vorlan-marketplaces/vorlan-openai-curated";
  EXPECT_TRUE(PathExists(adapter + "/.agents/plugins/marketplace.json"));
  EXPECT_THAT(sandbox.CodexCalls(),
              HasSubstr("\"plugin\" \"marketplace\" \"add\" \"" + WinePath(adapter) +
                        "\"\r\n\"plugin\" \"add\" \"github@vorlan-openai-curated\"\r\n"));
}

}  // namespace
}  // namespace vorlan::test_support
