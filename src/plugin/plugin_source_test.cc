/*
 * Checks reading and writing of plugin sources as JSON text, then the table of built-in presets.
 * ReadText and WriteText join the JSON reader and writer to the functions under test, so the cases
 * can be given as they would stand in a manifest.
 */
#include "plugin/plugin_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "plugin/preset.h"
#include "tests/support/matchers.h"
#include "vorlan/build_settings.h"

namespace vorlan::plugin {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;

// Text that is not JSON comes back as the reader's error, before ReadPluginSource is reached.
Result<PluginSource> ReadText(std::string_view text) {
  Result<json::Value> value = json::Read(text);
  if (!value) return value.error();
  return ReadPluginSource(*value);
}

std::string WriteText(const PluginSource& source) {
  return json::Write(PluginSourceJSON(source), json::Layout::kCompact);
}

TEST(PluginSourceTest, ReadsBothForms) {
  const struct {
    std::string_view text;
    PluginSource want;
  } cases[] = {
      {R"(  "./plugins/a "  )", {.Kind = "local", .Path = "./plugins/a "}},
      {R"({"source":"git-subdir","url":"u","path":"p","ref":"r","sha":"s"})",
       {"git-subdir", "u", "p", "r", "s"}},
      // Member names match ignoring case; unknown and null members are
      // ignored.
      {R"({"Source":"url","URL":"u","extra":{"x":1},"ref":null})", {.Kind = "url", .URL = "u"}},
      {"null", {}},
      {"{}", {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ReadText(c.text), HasValue(c.want)) << c.text;
  }
}

TEST(PluginSourceTest, RefusesOtherValues) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"7", "plugin source is not a string or an object"},
      {R"(["./a"])", "plugin source is not a string or an object"},
      {"true", "plugin source is not a string or an object"},
      {R"({"source":"local","path":3})", "plugin source member \"path\" is not a string"},
      {R"({"source":{"kind":"x"}})", "plugin source member \"source\" is not a string"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ReadText(c.text), ErrorIs(std::string(c.message))) << c.text;
  }
}

TEST(PluginSourceTest, WritesTheObjectFormWithSortedMembersAndOnlyThoseSet) {
  EXPECT_EQ(WriteText({.Kind = "git-subdir", .URL = "https://h/r.git", .Path = "plugins/a"}),
            R"({"path":"plugins/a","source":"git-subdir","url":"https://h/r.git"})");
  // The values are given in the order of the struct's fields: Kind, URL, Path, Ref, SHA.
  EXPECT_EQ(WriteText({"x", "u", "p", "r", "s"}),
            R"({"path":"p","ref":"r","sha":"s","source":"x","url":"u"})");
  // The kind is there even when empty.
  EXPECT_EQ(WriteText({}), R"({"source":""})");
  // Written and read again, a source is the same.
  const PluginSource source{"git-subdir", "https://h/r.git", "a <b>", "v1", ""};
  // The empty SHA is left out when written and read back as empty, and the blank and angle
  // brackets in the path must survive whatever escaping the writer applies.
  EXPECT_THAT(ReadText(WriteText(source)), HasValue(source));
}

TEST(PresetTableTest, OffersSuperpowersFromTheGitHost) {
  std::vector<Preset> presets = Presets();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0],
            (Preset{"superpowers",
                    "Superpowers",
                    std::string("https://") + settings::kGitHost + "/vorlan/superpowers",
                    "v7.0.1",
                    "superpowers-dev",
                    "superpowers",
                    {}}));
  // Each call hands out a copy of its own.
  presets.push_back(presets[0]);
  // Changing the copy must not show in the next call, so the table still has one entry with its
  // old ID.
  presets[0].ID = "changed";
  EXPECT_EQ(Presets().size(), 1u);
  EXPECT_EQ(Presets()[0].ID, "superpowers");

  EXPECT_EQ(FindPreset("superpowers"), Presets()[0]);
  // The ID is matched exactly: neither case nor a leading blank is forgiven.
  EXPECT_EQ(FindPreset("Superpowers"), std::nullopt);
  EXPECT_EQ(FindPreset(" superpowers"), std::nullopt);
}

}  // namespace
}  // namespace vorlan::plugin
