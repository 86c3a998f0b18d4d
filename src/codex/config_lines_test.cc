/*
 * Pins down how config text is read line by line: headers, keys, which paths are ours, the marked
 * block, and where a table can be extended. The small helpers are checked directly from tables of
 * inputs. Whole documents go through describe, which flattens each line to "number:kind:path" so
 * that one list shows the splitting, the table context and the ownership together.
 */
#include "codex/config_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"

#include "vorlan/build_settings.h"

namespace vorlan::codex {
namespace {

using ::testing::ElementsAre;

TEST(SectionHeaderTest, RecognisesHeaders) {
  struct Case {
    std::string_view line;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"[features]", "[features]"},
      {"  [ model_providers.OpenAI ]   # ours", "[model_providers.OpenAI]"},
      {"[[profiles.list]]", "[[profiles.list]]"},
      {"[]", std::nullopt},
      {"[   ] # empty", std::nullopt},
      {"# [features]", std::nullopt},
      {"[", std::nullopt},
      {"features]", std::nullopt},
      {"model = \"[x]\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sectionHeader(c.line), c.want) << c.line;
}

// The three spaces before "# mine" are lost, while the comment itself is kept.
TEST(SectionHeaderTest, CanonicalHeaderKeepsTheCommentWithoutAddingSpace) {
  EXPECT_EQ(canonicalHeader("[ model_providers.OpenAI ]   # mine", "[model_providers.OpenAI]"),
            "[model_providers.OpenAI]# mine");
  EXPECT_EQ(canonicalHeader("[ model_providers.OpenAI ]", "[model_providers.OpenAI]"),
            "[model_providers.OpenAI]");
}

TEST(AssignmentKeyTest, TakesTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(assignmentKey("  model  = \"a=b\""), "model");
  EXPECT_EQ(assignmentKey("# no assignment"), "");
  EXPECT_EQ(assignmentKey("= value"), "");
}

TEST(ManagedKeyTest, MatchWholePathsOnly) {
  struct Case {
    KeyPath path;
    bool legacy;
    bool want;
  };
  // Names are compared with case, so Model and openai do not match, and a path that goes on below
  // one of our keys is not ours. The key network_access is ours only when the file carries the
  // legacy marker.
  const Case cases[] = {
      {{"model"}, false, true},
      {{"review_model"}, false, true},
      {{"model_provider"}, false, true},
      {{"model_reasoning_effort"}, false, false},
      {{"Model"}, false, false},
      {{"network_access"}, false, false},
      {{"network_access"}, true, true},
      {{"model_providers", "OpenAI", "supports_websockets"}, false, true},
      {{"model_providers", "OpenAI", "http_headers"}, false, false},
      {{"model_providers", "openai", "name"}, false, false},
      {{"model_providers", "OpenAI", "name", "x"}, false, false},
      {{"features", "goals"}, false, true},
      {{"features", "web_search"}, false, false},
      {{"profiles", "goals"}, false, false},
      {{"features"}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isManagedKey(c.path, c.legacy), c.want) << ::testing::PrintToString(c.path);
  }
}

TEST(TableHeaderTest, ReadsQuotedSpacedAndArrayHeaders) {
  struct Case {
    std::string_view line;
    std::optional<KeyPath> path;
    bool array = false;
  };
  // Quotes, escapes and spaces vanish from the path, so different spellings of one table compare
  // equal, while the dot inside "a.b" does not split it. The [features x] case keeps its brackets
  // and so cannot be taken for features.
  const Case cases[] = {
      {"[features]", KeyPath{"features"}},
      {R"([ "features" ]  # mine)", KeyPath{"features"}},
      {R"(['model_providers' . "OpenAI"])", KeyPath{"model_providers", "OpenAI"}},
      {R"([model_providers."Open\u0041I"])", KeyPath{"model_providers", "OpenAI"}},
      {R"(["a.b"])", KeyPath{"a.b"}},
      {"[[profiles.list]]", KeyPath{"profiles", "list"}, true},
      // Only looks like a header: a table of its own, never one of ours.
      {"[features x]", KeyPath{"[features x]"}},
      {"[]", std::nullopt},
      {"model = [1]", std::nullopt},
      {"# [features]", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto header = tableHeader(c.line);
    // Stops the test on a mismatch, so the dereference of c.path below cannot meet an empty
    // optional.
    ASSERT_EQ(header.has_value(), c.path.has_value()) << c.line;
    if (!header) continue;
    EXPECT_EQ(header->Path, *c.path) << c.line;
    EXPECT_EQ(header->Array, c.array) << c.line;
  }
}

// The statements and what each one is, as "number:kind:path".
std::vector<std::string> describe(std::string_view content) {
  std::vector<std::string> described;
  for (const ConfigLine& line : configLines(content)) {
    // The order of the tests decides the kind: a key of ours inside the block shows as "block",
    // and "ours" is left for managed keys outside it.
    std::string kind = line.Block     ? "block"
                       : line.Header  ? "header"
                       : line.Managed ? "ours"
                       : line.Key     ? "key"
                                      : "other";
    // A line with neither header nor key still prints the path of the table it stands in.
    const KeyPath path = line.Header ? line.Header->Path : line.fullKey();
    std::vector<std::string_view> parts(path.begin(), path.end());
    described.push_back(std::to_string(line.Number) + ":" + kind + ":" + text::Join(parts, "."));
  }
  return described;
}

TEST(ConfigLinesTest, LinesInsideMultiLineValuesBelongToTheirStatement) {
  const std::string note = R"(note = """
[features]
model = "x"
# >>> Mirap managed Codex config >>>
""")";
  const std::string content = note + R"(
raw = '''
[model_providers.OpenAI]
'''
list = [
  "a", # [features]
  [1, 2],
]
quoted = "\"""" # one line after all
model = "o3"
)";
  EXPECT_THAT(describe(content), ElementsAre("1:key:note", "6:key:raw", "9:key:list",
                                             "13:key:quoted", "14:ours:model", "15:other:"));
  EXPECT_EQ(configLines(content)[0].Text, note);
}

// The open string is read as its first line alone, so the header and the key after it are still
// seen.
TEST(ConfigLinesTest, AStringLeftOpenFallsBackToSingleLines) {
  EXPECT_THAT(
      describe("a = \"\"\"\n[features]\ngoals = false\n"),
      ElementsAre("1:key:a", "2:header:features", "3:ours:features.goals", "4:other:features"));
}

TEST(ConfigLinesTest, DottedAndQuotedKeysResolveAgainstTheirTable) {
  EXPECT_THAT(
      describe(R"("model" = "o3"
features.goals = false
model_providers . 'OpenAI'.name = "X"
[model_providers]
OpenAI.base_url = "u"
[[features]]
goals = true
)"),
      ElementsAre("1:ours:model", "2:ours:features.goals", "3:ours:model_providers.OpenAI.name",
                  "4:header:model_providers", "5:ours:model_providers.OpenAI.base_url",
                  "6:header:features", "7:key:features.goals", "8:other:features"));
}

TEST(ConfigLinesTest, MarksOnlyAWellFormedBlockOutsideStrings) {
  const std::string block =
      "# >>> Mirap managed Codex config >>>\nmodel = \"a\"\n"
      "# <<< Mirap managed Codex config <<<\n";
  EXPECT_THAT(describe(block + "x = 1"),
              ElementsAre("1:block:", "2:block:model", "3:block:", "4:key:x"));
  // The end marker inside the string does not count as a second one, so the block stays well
  // formed.
  EXPECT_THAT(describe(block + "s = '''\n# <<< Mirap managed Codex config <<<\n'''"),
              ElementsAre("1:block:", "2:block:model", "3:block:", "4:key:s"));
  // A second begin marker unmarks both blocks, and their model lines fall back to being managed by
  // name.
  EXPECT_THAT(describe(block + block),
              ElementsAre("1:other:", "2:ours:model", "3:other:", "4:other:", "5:ours:model",
                          "6:other:", "7:other:"));
}

TEST(TableAnchorTest, FindsTheHeaderOrTheDottedKeyThatReachesIn) {
  struct Case {
    std::string content;
    std::optional<std::size_t> index;
    std::string prefix;
  };
  // Indexes count from 0, so the first case finds the quoted header on its third line and ignores
  // the later duplicate. In the third case other.x leads into a different provider and is passed
  // over. The last three offer no anchor: an inline table, a header one level too deep and an
  // array of tables.
  const Case cases[] = {
      {"a = 1\n[x]\n[ \"model_providers\".OpenAI ]\n[model_providers.OpenAI]", 2, ""},
      {"model_providers . \"OpenAI\" . retries = 4", 0, "model_providers . \"OpenAI\" . "},
      {"[model_providers]\nother.x = 1\nOpenAI.retries = 4", 2, "OpenAI."},
      {"model_providers = { OpenAI = { name = \"x\" } }", std::nullopt, ""},
      {"[model_providers.OpenAI.headers]\nx = 1", std::nullopt, ""},
      {"[[model_providers.OpenAI]]", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // The document is a temporary that is gone after this statement; the anchor can still be used
    // because tableAnchor copies the prefix into a string.
    const auto anchor = tableAnchor(configLines(c.content), kProviderTable);
    ASSERT_EQ(anchor.has_value(), c.index.has_value()) << c.content;
    if (!anchor) continue;
    EXPECT_EQ(anchor->Index, *c.index) << c.content;
    EXPECT_EQ(anchor->Prefix, c.prefix) << c.content;
  }
}

TEST(LegacyMarkerTest, LooksAtTheFirstNonBlankLineOnly) {
  const std::string marker = std::string("# Generated by ") + settings::kReleaseOrigin + "/.";
  EXPECT_TRUE(hasLegacyGeneratedMarker(marker + "\nmodel = \"x\"\n"));
  // Blank lines, carriage returns and spaces around the marker are ignored, but the rest of the
  // line must match in full, so a trailing " extra" fails below.
  EXPECT_TRUE(hasLegacyGeneratedMarker("\r\n  \r\n  " + marker + "  \r\nmodel = \"x\""));
  EXPECT_FALSE(hasLegacyGeneratedMarker("model = \"x\"\n" + marker + "\n"));
  EXPECT_FALSE(hasLegacyGeneratedMarker(marker + " extra\n"));
  EXPECT_FALSE(hasLegacyGeneratedMarker(""));
}

}  // namespace
}  // namespace vorlan::codex
