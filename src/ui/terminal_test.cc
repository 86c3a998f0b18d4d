// The prompts with piped input: the numbered fall-backs and line reading.
#include "ui/terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/matchers.h"
#include "tests/support/piped_input.h"

namespace vorlan::ui {
namespace {

using std::chrono::hours;
using std::chrono::sys_days;
using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;
using ::vorlan::testing::PipedInput;

// The terminal and its input are new for each Answer call, while out_ is one writer for the whole
// test. Prompts therefore pile up in it until a test clears it.
class PipedTerminalTest : public ::testing::Test {
 protected:
  // Use the returned reference before the next call, which puts another terminal in terminal_.
  Terminal& Answer(std::string_view input) {
    in_ = PipedInput(input);
    terminal_ = NewTerminal(in_.get(), &out_);
    return *terminal_;
  }

  // The terminal is given the raw addresses of in_ and out_. Members are destroyed in reverse
  // order, so terminal_ has to stay declared last to go first.
  std::unique_ptr<os::OsFile> in_;
  StringWriter out_;
  std::shared_ptr<Terminal> terminal_;
};

TEST_F(PipedTerminalTest, ReadLineTrimsAndSharesTheBuffer) {
  // One terminal serves all four reads. A reader that took in the whole pipe and kept only the
  // first line would lose "second" and "last".
  Terminal& terminal = Answer("  first answer \r\nsecond\nlast");
  EXPECT_THAT(terminal.ReadLine("Name: "), HasValue("first answer"));
  EXPECT_THAT(terminal.ReadLine("Again: "), HasValue("second"));
  // The end of input after some text is no error; at the end itself it is.
  EXPECT_THAT(terminal.ReadLine("Last: "), HasValue("last"));
  EXPECT_THAT(terminal.ReadLine("More: "), ErrorIs("EOF"));
  // The read that failed wrote its prompt as well: the prompt goes out before the input is looked
  // at.
  EXPECT_EQ(out_.str(), "Name: Again: Last: More: ");
}

TEST_F(PipedTerminalTest, ReadSecretWithoutATerminalTrims) {
  EXPECT_THAT(Answer("  sk-secret \n").ReadSecret("Key: "), HasValue("sk-secret"));
  // The line break after the prompt is written by ReadSecret itself; ReadLine above leaves its
  // prompts without one.
  EXPECT_EQ(out_.str(), "Key: \n");
  EXPECT_FALSE(isInteractive(in_.get()));
}

TEST_F(PipedTerminalTest, NoInputEndsAtOnce) {
  // The writer is null as well, so the prompt and the plugin menu have nowhere to go and the calls
  // must still come back with EOF.
  Terminal terminal(nullptr, nullptr);
  EXPECT_THAT(terminal.ReadLine("Name: "), ErrorIs("EOF"));
  EXPECT_THAT(terminal.SelectPluginAction("Action"), ErrorIs("EOF"));
  EXPECT_FALSE(isInteractive(nullptr));
}

TEST_F(PipedTerminalTest, Confirm) {
  // Case and outer spaces do not matter, and a bare Enter means no, as the capital N of the prompt
  // says.
  const std::pair<std::string, bool> answers[] = {
      {"Y", true}, {"  yes  ", true}, {"YES", true}, {"", false}, {"n", false}, {"No", false},
  };
  for (const auto& [answer, want] : answers) {
    EXPECT_THAT(Answer(answer + "\n").Confirm("移除 Vorlan 配置？"), HasValue(want)) << answer;
  }
  // The loop left six equal prompts in out_, so a sixth of its bytes is one whole prompt, however
  // many bytes its characters take.
  EXPECT_EQ(out_.str().substr(0, out_.str().size() / 6), "移除 Vorlan 配置？ [y/N]：");
  // The message quotes the answer trimmed but in the case it was typed.
  EXPECT_THAT(Answer(" Maybe \n").Confirm("Sure?"), ErrorIs(R"(invalid confirmation "Maybe")"));
  // No input at all is an error, unlike the empty line in the table, which counts as no.
  EXPECT_THAT(Answer("").Confirm("Sure?"), ErrorIs("EOF"));
}

// Counts from 1 so that a model's name carries its menu number.
std::vector<std::string> Models(int count) {
  std::vector<std::string> models;
  for (int i = 1; i <= count; ++i) models.push_back("model-" + std::to_string(i));
  return models;
}

std::string ModelLines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i)
    lines += "  " + std::to_string(i) + ") model-" + std::to_string(i) + "\n";
  return lines;
}

TEST_F(PipedTerminalTest, SelectModelListsThirtyAndTakesAnyNumber) {
  // With 31 models the menu stops after 30 and counts the one left over, yet the number 31 still
  // picks it.
  EXPECT_THAT(Answer("31\n").SelectModel("Codex 模型 ID（必填）：", Models(31)),
              HasValue("model-31"));
  EXPECT_EQ(out_.str(), ModelLines(30) + "  ... 还有 1 个模型\nCodex 模型 ID（必填）：");

  out_.clear();
  // Exactly 30 models fit, so no line about further ones appears. The empty answer takes the first
  // model.
  EXPECT_THAT(Answer("\n").SelectModel("Model: ", Models(30)), HasValue("model-1"));
  EXPECT_EQ(out_.str(), ModelLines(30) + "Model: ");

  // With no models to number, the typed text itself becomes the model ID.
  EXPECT_THAT(Answer("custom-model\n").SelectModel("Model: ", {}), HasValue("custom-model"));
  // Menu numbers start at 1, which makes 0 an error and not a way to choose the default.
  EXPECT_THAT(Answer("0\n").SelectModel("Model: ", Models(2)),
              ErrorIs("model selection 0 is out of range"));
  EXPECT_THAT(Answer("").SelectModel("Model: ", Models(2)), ErrorIs("EOF"));
}

TEST_F(PipedTerminalTest, SelectBackupShowsTimesAndPaths) {
  // Each time is a UTC instant with an offset, and the menu shows the local time: 01:30 plus 8
  // hours gives 09:30+08:00, and 23:00 minus 5:30 gives 17:30-05:30. An offset of zero is written
  // as Z.
  const std::vector<files::Backup> backups = {
      {"/home/u/.bashrc.vorlan-backup-3",
       {sys_days{std::chrono::year{2026} / 3 / 1} + hours(1) + std::chrono::minutes(30), hours(8)}},
      {"/home/u/.bashrc.vorlan-backup-2", InUTC(sys_days{std::chrono::year{2026} / 2 / 28})},
      {"/home/u/.bashrc.vorlan-backup-1",
       {sys_days{std::chrono::year{2025} / 12 / 31} + hours(23),
        -hours(5) - std::chrono::minutes(30)}},
  };
  // Enter takes the first entry. The prompt calls that the latest, so callers have to pass the
  // newest backup first.
  EXPECT_THAT(Answer("\n").SelectBackup("Profile", backups), HasValue(backups[0]));
  EXPECT_EQ(out_.str(),
            "  1) Profile 2026-03-01T09:30:00+08:00\n"
            "     /home/u/.bashrc.vorlan-backup-3\n"
            "  2) Profile 2026-02-28T00:00:00Z\n"
            "     /home/u/.bashrc.vorlan-backup-2\n"
            "  3) Profile 2025-12-31T17:30:00-05:30\n"
            "     /home/u/.bashrc.vorlan-backup-1\n"
            "Profile 备份编号（默认最近）：");

  EXPECT_THAT(Answer(" 3 \n").SelectBackup("Profile", backups), HasValue(backups[2]));
  // Text that is no number and a negative number get the same message as a number past the end.
  for (const std::string answer : {"0", "4", "x", "-1"}) {
    EXPECT_THAT(Answer(answer + "\n").SelectBackup("Profile", backups),
                ErrorIs("backup selection \"" + answer + "\" is out of range"));
  }
  out_.clear();
  // An empty list fails before anything is printed, even though an answer is waiting.
  EXPECT_THAT(Answer("1\n").SelectBackup("Codex config", {}),
              ErrorIs("no backups available for Codex config"));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(PipedTerminalTest, SelectPluginActionNumbered) {
  EXPECT_THAT(Answer("3\n").SelectPluginAction("插件操作："), HasValue(PluginAction::kUninstall));
  EXPECT_EQ(out_.str(),
            "  1) 跳过\n  2) 安装插件\n  3) 卸载插件\n插件操作：（输入编号，回车跳过）：");
  EXPECT_THAT(Answer("\n").SelectPluginAction("插件操作："), HasValue(PluginAction::kSkip));
  // The typed text is quoted here, where the model menu's message shows the bare number.
  EXPECT_THAT(Answer("4\n").SelectPluginAction("插件操作："),
              ErrorIs(R"(plugin action selection "4" is out of range)"));
}

TEST_F(PipedTerminalTest, SelectPluginsNumbered) {
  // The second preset has neither version nor marketplace: its line drops the bracketed part but
  // still ends in "@ ".
  const std::vector<plugin::Preset> presets = {
      {"superpowers", "Superpowers", "https://git.example/sp.git", "v7.0.1", "superpowers-dev",
       "superpowers"},
      {"docs", "Docs", "https://git.example/docs.git", "", "", "docs"},
  };
  using Ids = std::vector<std::string>;
  // The IDs come back in the order typed, not in menu order, and a space after the comma is
  // allowed.
  EXPECT_THAT(Answer("2, 1\n").SelectPlugins("可选插件：", presets),
              HasValue(Ids{"docs", "superpowers"}));
  EXPECT_EQ(out_.str(),
            "  1) Superpowers (superpowers) [v7.0.1 @ superpowers-dev] https://git.example/sp.git "
            "@ v7.0.1\n"
            "  2) Docs (docs) https://git.example/docs.git @ \n"
            "可选插件：（输入编号，逗号分隔，回车跳过）：");
  EXPECT_THAT(Answer("\n").SelectPlugins("可选插件：", presets), HasValue(Ids{}));
  EXPECT_THAT(Answer("1,1\n").SelectPlugins("可选插件：", presets),
              ErrorIs("plugin selection 1 is duplicated"));
}

TEST_F(PipedTerminalTest, ListsShowOutsideTextEscaped) {
  // Escaping is for display alone. Control characters and the direction override are spelled out
  // in the menu, while the value returned stays as it was given.
  EXPECT_THAT(Answer("1\n").SelectPlugins("已安装插件：",
                                          {{"a@m", "A\x1b[2J", "src\x07", "v\u202e1", "m", "a"}}),
              HasValue(std::vector<std::string>{"a@m"}));
  EXPECT_THAT(out_.str(),
              ::testing::StartsWith(R"(  1) A\x1b[2J (a) [v\u202e1 @ m] src\a @ v\u202e1)"
                                    "\n"));
  out_.clear();
  // The returned ID must keep the raw character, since an escaped one would name another model.
  EXPECT_THAT(Answer("1\n").SelectModel("模型：", {"gpt-6-\u2067x"}),
              HasValue(std::string("gpt-6-\u2067x")));
  EXPECT_THAT(out_.str(), ::testing::StartsWith(R"(  1) gpt-6-\u2067x)"
                                                "\n"));
}

}  // namespace
}  // namespace vorlan::ui
