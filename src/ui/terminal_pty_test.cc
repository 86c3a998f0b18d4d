// The prompts on a real pseudo-terminal, driven like a person at a
// keyboard: the probe program runs the prompts, the test types keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/support/pty_harness.h"

namespace vorlan::ui {
namespace {

using ::vorlan::test_support::PtySession;
namespace keys = ::vorlan::test_support::keys;

// A line as it reaches the screen: the terminal turns LF into CR LF.
std::string Shown(std::string_view text) { return "\x1b[2K\r" + std::string(text) + "\r\n"; }

std::string Menu(std::string_view label, std::string_view hint,
                 const std::vector<std::string>& lines) {
  std::string menu = Shown(label) + Shown(hint);
  for (const std::string& line : lines) menu += Shown(line);
  return menu;
}

const std::string kSingleHint = "↑/↓ 移动，Enter 确认，Ctrl-C 取消";
const std::string kMultiHint = "↑/↓ 移动，空格选择，Enter 确认，Ctrl-C 取消";

std::unique_ptr<PtySession> Probe(std::vector<std::string> steps,
                                  const ::vorlan::test_support::PtyOptions& options = {}) {
  steps.insert(steps.begin(), VORLAN_PROMPT_PROBE);
  return PtySession::Spawn(steps, options);
}

// Nothing is shown when a mode comes back, so the test looks until it has.
bool ModeBecomes(const PtySession& session, const ::vorlan::test_support::TerminalFlags& want) {
  for (int i = 0; i < 500; ++i) {
    if (session.Mode() == want) return true;
    ::usleep(10000);
  }
  return false;
}

bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST(TerminalPtyTest, ModelSelectorWithArrowsAndJK) {
  auto session = Probe({"model=alpha,beta,gamma"});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ReadUntil("  gamma\r\n"),
            Menu("Model", kSingleHint, {"> alpha", "  beta", "  gamma"}));
  const auto raw = session->Mode();
  EXPECT_EQ(raw.Local & (ICANON | ECHO | ISIG), 0u);

  session->Type(keys::kDown);
  EXPECT_EQ(session->ReadUntil("  gamma\r\n"),
            "\x1b[5A" + Menu("Model", kSingleHint, {"  alpha", "> beta", "  gamma"}));
  session->Type("j");
  EXPECT_EQ(session->ReadUntil("> gamma\r\n"),
            "\x1b[5A" + Menu("Model", kSingleHint, {"  alpha", "  beta", "> gamma"}));
  session->Type(keys::kUp);
  session->ReadUntil("  gamma\r\n");
  session->Type("k");
  session->ReadUntil("  gamma\r\n");
  session->Type(keys::kUp);  // wraps to the last option
  session->ReadUntil("> gamma\r\n");
  session->Type(keys::kEnter);
  EXPECT_EQ(session->ReadToEnd(), "model=alpha,beta,gamma -> \"gamma\"\r\ndone\r\n");
  EXPECT_TRUE(ExitedWith(session->Wait(), 0));
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

TEST(TerminalPtyTest, PluginSelectorTicksWithSpace) {
  auto session = Probe({"plugins=a,b,c"});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ReadUntil("c (c) [v1 @ market]\r\n"),
            Menu("Plugins", kMultiHint,
                 {"> [ ] a (a) [v1 @ market]", "  [ ] b (b) [v1 @ market]",
                  "  [ ] c (c) [v1 @ market]"}));
  session->Type(keys::kSpace);
  EXPECT_EQ(session->ReadUntil("c (c) [v1 @ market]\r\n"),
            "\x1b[5A" + Menu("Plugins", kMultiHint,
                             {"> [x] a (a) [v1 @ market]", "  [ ] b (b) [v1 @ market]",
                              "  [ ] c (c) [v1 @ market]"}));
  session->Type("jj");
  session->ReadUntil("> [ ] c");
  session->ReadUntil("\r\n");
  session->Type(keys::kSpace);
  session->ReadUntil("> [x] c (c) [v1 @ market]\r\n");
  session->Type(keys::kEnter);
  EXPECT_EQ(session->ReadToEnd(), "plugins=a,b,c -> \"id-a,id-c\"\r\ndone\r\n");
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

TEST(TerminalPtyTest, CtrlCCancelsAndRestoresTheTerminal) {
  auto session = Probe({"action"});
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ReadUntil("  卸载插件\r\n"),
            Menu("Action", kSingleHint, {"> 跳过", "  安装插件", "  卸载插件"}));
  session->Type(keys::kCtrlC);
  EXPECT_EQ(session->ReadToEnd(), "action error: selection canceled\r\n");
  EXPECT_TRUE(ExitedWith(session->Wait(), 1));
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

TEST(TerminalPtyTest, TerminationRestoresTheTerminal) {
  struct Case {
    std::string step;
    std::string shown;  // the prompt is up once this has appeared
  };
  const Case cases[] = {{"model=a,b", "  b\r\n"}, {"secret", "Secret: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    auto session = Probe({c.step});
    ASSERT_NE(session, nullptr);
    session->ReadUntil(c.shown);
    EXPECT_NE(session->Mode(), session->InitialMode());
    session->Signal(SIGTERM);
    const auto status = session->Wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
    EXPECT_EQ(session->Mode(), session->InitialMode());
  }
}

TEST(TerminalPtyTest, SecretIsNotEchoedAndKeepsItsBlanks) {
  auto session = Probe({"secret", "line"});
  ASSERT_NE(session, nullptr);
  session->ReadUntil("Secret: ");
  const auto quiet = session->Mode();
  EXPECT_EQ(quiet.Local & ECHO, 0u);
  EXPECT_NE(quiet.Local & ICANON, 0u);
  session->Type("  sk-typed secret \r");
  // Only the line break the prompt writes itself; nothing typed shows.
  EXPECT_EQ(session->ReadUntil("\"\r\n"), "\r\nsecret -> \"  sk-typed secret \"\r\n");
  EXPECT_EQ(session->ReadUntil("Line: "), "Line: ");
  EXPECT_EQ(session->Mode(), session->InitialMode());
  session->Type("visible\r");
  EXPECT_EQ(session->ReadToEnd(), "visible\r\nline -> \"visible\"\r\ndone\r\n");
}

TEST(TerminalPtyTest, KeysTypedAheadReachTheNextPrompt) {
  auto session = Probe({"model=a,b", "line", "confirm"});
  ASSERT_NE(session, nullptr);
  session->ReadUntil("  b\r\n");
  // Everything at once, as a fast typist or a paste would send it.
  session->Type(std::string(keys::kDown) + "\rnext line\ry\r");
  const std::string rest = session->ReadToEnd();
  EXPECT_THAT(rest, ::testing::HasSubstr("model=a,b -> \"b\"\r\n"));
  EXPECT_THAT(rest, ::testing::HasSubstr("line -> \"next line\"\r\n"));
  EXPECT_THAT(rest, ::testing::EndsWith("confirm -> \"yes\"\r\ndone\r\n"));
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

// A stop in the menu, sent or typed (raw mode reads Ctrl-Z as a byte),
// gives the shell its terminal back; after the continue the menu is in raw
// mode again and drawn afresh below the shell's lines, with the cursor
// where it was.
class StoppedMenuTest : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedMenuTest, IsDrawnAgainOnContinue) {
  const bool typed = GetParam();
  auto session = Probe({"model=alpha,beta,gamma"}, {.JobControl = true});
  ASSERT_NE(session, nullptr);
  session->ReadUntil("  gamma\r\n");
  const auto raw = session->Mode();
  session->Type(keys::kDown);
  session->ReadUntil("  gamma\r\n");
  if (typed) {
    session->Type(keys::kCtrlZ);
  } else {
    session->Signal(SIGTSTP);
  }
  session->ReadUntil(::vorlan::test_support::kJobStopped);
  EXPECT_EQ(session->Mode(), session->InitialMode());
  session->Type("fg\r");
  EXPECT_EQ(session->ReadUntil("  gamma\r\n"),
            "fg\r\n" + Menu("Model", kSingleHint, {"  alpha", "> beta", "  gamma"}));
  EXPECT_EQ(session->Mode(), raw);
  session->Type(keys::kDown);
  EXPECT_EQ(session->ReadUntil("> gamma\r\n"),
            "\x1b[5A" + Menu("Model", kSingleHint, {"  alpha", "  beta", "> gamma"}));
  session->Type(keys::kEnter);
  EXPECT_EQ(session->ReadToEnd(), "model=alpha,beta,gamma -> \"gamma\"\r\ndone\r\n");
  EXPECT_TRUE(ExitedWith(session->Wait(), 0));
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

INSTANTIATE_TEST_SUITE_P(SentOrTyped, StoppedMenuTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Typed" : "Sent"; });

// Ctrl-Z at the secret prompt: the shell gets its echo back, the prompt
// gets its silence back.
TEST(TerminalPtyTest, CtrlZAtTheSecretPromptKeepsTheSecretHidden) {
  auto session = Probe({"secret"}, {.JobControl = true});
  ASSERT_NE(session, nullptr);
  session->ReadUntil("Secret: ");
  const auto quiet = session->Mode();
  session->Type(keys::kCtrlZ);
  session->ReadUntil(::vorlan::test_support::kJobStopped);
  EXPECT_EQ(session->Mode(), session->InitialMode());
  session->Type("fg\r");
  EXPECT_EQ(session->ReadUntil("fg\r\n"), "fg\r\n");
  EXPECT_TRUE(ModeBecomes(*session, quiet));
  session->Type("sk-after\r");
  EXPECT_EQ(session->ReadToEnd(), "\r\nsecret -> \"sk-after\"\r\ndone\r\n");
  EXPECT_TRUE(ExitedWith(session->Wait(), 0));
  EXPECT_EQ(session->Mode(), session->InitialMode());
}

// Six rows leave room for three options below the title and the hint;
// twenty columns cut the hint and the long option.
TEST(TerminalPtyTest, ASmallTerminalShowsAWindowCutToItsWidth) {
  auto session =
      Probe({"model=m1,m2,m3,a-model-name-wider-than-the-screen,m5"}, {.Rows = 6, .Columns = 20});
  ASSERT_NE(session, nullptr);
  const std::string hint = "↑/↓ 移动，Enter 确认";
  EXPECT_EQ(session->ReadUntil("  m3\r\n"), Menu("Model", hint, {"> m1", "  m2", "  m3"}));
  session->Type(keys::kUp);  // wraps to the last option, at the bottom of the window
  EXPECT_EQ(session->ReadUntil("> m5\r\n"),
            "\x1b[5A" + Menu("Model", hint, {"  m3", "  a-model-name-wider", "> m5"}));
  session->Type(keys::kUp);
  EXPECT_EQ(session->ReadUntil("  m5\r\n"),
            "\x1b[5A" + Menu("Model", hint, {"  m3", "> a-model-name-wider", "  m5"}));
  session->Type(keys::kEnter);
  EXPECT_THAT(session->ReadToEnd(),
              ::testing::StartsWith("model=m1,m2,m3,a-model-name-wider-than-the-screen,m5 -> "
                                    "\"a-model-name-wider-than-the-screen\"\r\n"));
  EXPECT_TRUE(ExitedWith(session->Wait(), 0));
}

}  // namespace
}  // namespace vorlan::ui
