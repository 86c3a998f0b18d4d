/*
 * Checks the typed-answer parsers and the preset label without a terminal. Most tests run a table
 * of answers through one parser and compare either the value or the exact error text, so rewording
 * a message in the parsers means changing it here too. The matchers HasValue and ErrorIs tell the
 * two outcomes apart, and the answer is streamed into most failures to show which row broke.
 */
#include "ui/selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::ui {
namespace {

using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;

TEST(ParseModelSelectionTest, NumbersEmptyAndTypedIDs) {
  const std::vector<std::string> models = {"a", "b"};
  struct Case {
    std::string answer;
    std::vector<std::string> models;
    std::string want;  // the model, or the error text after "!"
  };
  // The rows cover both ends of the range (0 and 3 for two models), a signed number, and a number
  // too large for 64 bits, which fails to parse and so counts as a typed ID. The rows with an
  // empty list show that only a typed ID succeeds there.
  const Case cases[] = {
      {"", models, "a"},
      {" 2 \n", models, "b"},
      {"+2", models, "b"},
      {"3", models, "!model selection 3 is out of range"},
      {"0", models, "!model selection 0 is out of range"},
      {"-1", models, "!model selection -1 is out of range"},
      {" my-model ", models, "my-model"},
      {"99999999999999999999", models, "99999999999999999999"},
      {"", {}, "!no models available"},
      {"my-model", {}, "my-model"},
      {"1", {}, "!model selection 1 is out of range"},
  };
  for (const Case& c : cases) {
    if (c.want.starts_with("!")) {
      EXPECT_THAT(ParseModelSelection(c.answer, c.models), ErrorIs(c.want.substr(1))) << c.answer;
    } else {
      EXPECT_THAT(ParseModelSelection(c.answer, c.models), HasValue(c.want)) << c.answer;
    }
  }
}

// Sets the ID alone, since ParsePluginSelection reads no other field of a preset.
plugin::Preset WithID(std::string id) {
  plugin::Preset preset;
  preset.ID = std::move(id);
  return preset;
}

TEST(ParsePluginSelectionTest, CommaSeparatedNumbers) {
  const std::vector<plugin::Preset> presets = {WithID("one"), WithID("two"), WithID("three")};
  using Ids = std::vector<std::string>;
  // Blanks alone are a valid answer that chooses nothing, not an error.
  EXPECT_THAT(ParsePluginSelection("  ", presets), HasValue(Ids{}));
  EXPECT_THAT(ParsePluginSelection("3, 1", presets), HasValue(Ids{"three", "one"}));
  EXPECT_THAT(ParsePluginSelection(" 2 ", presets), HasValue(Ids{"two"}));

  // With three presets, 4 is the first number past the end. The quoted text in an error is the
  // trimmed part, so "1, x" reports "x" without its blank.
  const std::pair<std::string, std::string> failures[] = {
      {"1,1", "plugin selection 1 is duplicated"},
      {"1,", R"(invalid plugin selection "")"},
      {"1,,2", R"(invalid plugin selection "")"},
      {"1, x", R"(invalid plugin selection "x")"},
      {"4", "plugin selection 4 is out of range"},
      {"0", "plugin selection 0 is out of range"},
      // The first failing part decides.
      {"9,x", "plugin selection 9 is out of range"},
  };
  for (const auto& [answer, error] : failures) {
    EXPECT_THAT(ParsePluginSelection(answer, presets), ErrorIs(error)) << answer;
  }
}

TEST(ParsePluginActionSelectionTest, ThreeChoices) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "skip"},
      {"1", "skip"},
      {"2", "install"},
      {" 3\n", "uninstall"},
  };
  for (const auto& [answer, name] : cases) {
    auto action = ParsePluginActionSelection(answer);
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(action.has_value()) << answer;
    // Comparing by name checks PluginActionName together with the parser.
    EXPECT_STREQ(PluginActionName(*action), name.c_str()) << answer;
  }
  // These answers carry no outer blanks, because the message quotes the trimmed text and the
  // expected string is built from the answer as it stands.
  for (const std::string answer : {"4", "x", "0", "+1"}) {
    EXPECT_THAT(ParsePluginActionSelection(answer),
                ErrorIs("plugin action selection \"" + answer + "\" is out of range"));
  }
  // Pins the menu positions to the same actions as the typed numbers: position 2 and answer "3"
  // both uninstall.
  EXPECT_EQ(pluginActionAt(0), PluginAction::kSkip);
  EXPECT_EQ(pluginActionAt(1), PluginAction::kInstall);
  EXPECT_EQ(pluginActionAt(2), PluginAction::kUninstall);
}

TEST(PluginOptionLabelTest, MetadataInBrackets) {
  // Fills Preset by position, with the display name second and the plugin name last, so reordering
  // its fields would break these labels.
  const auto label = [](std::string ref, std::string marketplace) {
    return pluginOptionLabel({"sp", "Superpowers", "https://git.example/sp.git", std::move(ref),
                              std::move(marketplace), "superpowers"});
  };
  EXPECT_EQ(label("v7.0.1", "superpowers-dev"),
            "Superpowers (superpowers) [v7.0.1 @ superpowers-dev]");
  EXPECT_EQ(label(" v7.0.1 ", " m "), "Superpowers (superpowers) [v7.0.1 @ m]");
  EXPECT_EQ(label("", "m"), "Superpowers (superpowers) [@ m]");
  EXPECT_EQ(label("v1", ""), "Superpowers (superpowers) [v1]");
  EXPECT_EQ(label(" ", ""), "Superpowers (superpowers)");

  // What the Codex CLI or the mirror named goes to the terminal escaped.
  EXPECT_EQ(pluginOptionLabel({"x",
                               "Do\x1b]0;t\x07"
                               "cs\u202e",
                               "", "1\x1b[2J", "m\u2066", "p\u009b"}),
            R"(Do\x1b]0;t\acs\u202e (p\u009b) [1\x1b[2J @ m\u2066])");
}

}  // namespace
}  // namespace vorlan::ui
