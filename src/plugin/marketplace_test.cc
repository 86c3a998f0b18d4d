#include "plugin/marketplace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::IsOk;

constexpr std::string_view kSource = "https://git.example/vorlan/plugins.git";
constexpr std::string_view kSparse =
    "plugin sparse path must be relative and must not contain a .. segment";

Result<MarketplaceCatalog> Parse(std::string_view data, std::string_view source = kSource) {
  return ParseMarketplace(data, source, "v2", "mirror-market");
}

// Arrays `levels` deep around a number: "[[0]]" for two.
std::string Nested(std::size_t levels) {
  return std::string(levels, '[') + "0" + std::string(levels, ']');
}

// A manifest of one plugin whose entry is `entry`.
std::string WithEntry(std::string_view entry) {
  return R"({"name":"m","plugins":[)" + std::string(entry) + "]}";
}

TEST(ParseMarketplaceTest, ReadsEveryEntryIntoAPresetAndKeepsItsMembers) {
  const std::string manifest = R"({
    "name": "  upstream  ", "owner": {"name": "x"},
    "interface": {"displayName": " Curated \t", "other": 1},
    "plugins": [
      {"name": " alpha ", "source": "./plugins/alpha", "description": "Does  <a>  things",
       "policy": { "installation" : "AVAILABLE" ,"n": 1.50 }},
      {"source": {"source": "url", "url": "https://h/beta.git", "future": true}, "name": "beta"}
    ]
  })";
  Result<MarketplaceCatalog> catalog = Parse(manifest);
  ASSERT_THAT(catalog, IsOk());
  EXPECT_EQ(catalog->Name, "upstream");
  EXPECT_EQ(catalog->DisplayName, "Curated");
  EXPECT_EQ(catalog->Source, kSource);
  EXPECT_EQ(catalog->Ref, "v2");
  EXPECT_EQ(catalog->Marketplace, "mirror-market");

  const PluginSource alpha_source{.Kind = "local", .Path = "./plugins/alpha"};
  const PluginSource beta_source{.Kind = "url", .URL = "https://h/beta.git"};
  EXPECT_THAT(catalog->Presets(), ElementsAre(Preset{"alpha", "alpha", std::string(kSource), "v2",
                                                     "mirror-market", "alpha", alpha_source},
                                              Preset{"beta", "beta", std::string(kSource), "v2",
                                                     "mirror-market", "beta", beta_source}));

  ASSERT_EQ(catalog->Entries.size(), 2u);
  std::vector<std::pair<std::string, std::string>> raw;
  for (const auto& [name, value] : catalog->Entries[0].Raw) raw.emplace_back(name, value.Raw());
  EXPECT_THAT(
      raw, ElementsAre(Pair("description", R"("Does  <a>  things")"), Pair("name", R"(" alpha ")"),
                       Pair("policy", R"({ "installation" : "AVAILABLE" ,"n": 1.50 })"),
                       Pair("source", R"("./plugins/alpha")")));
  EXPECT_EQ(catalog->Entries[1].Raw.at("source").Raw(),
            R"({"source": "url", "url": "https://h/beta.git", "future": true})");
}

TEST(ParseMarketplaceTest, RefusesUnsafeOrIncompleteEntries) {
  const struct {
    std::string entry;
    std::string message;
  } cases[] = {
      {R"({"name":"a","source":{"url":"https://h/a"}})", "plugin \"a\" has no source"},
      {R"({"name":"a","source":null})", "plugin \"a\" has no source"},
      {R"({"name":"a"})", "plugin \"a\" has no source"},
      {R"({"name":"a","source":".."})",
       "plugin \"a\" has an unsafe source: " + std::string(kSparse)},
      {R"({"name":"a","source":{"source":"local","path":"plugins/../../etc"}})",
       "plugin \"a\" has an unsafe source: " + std::string(kSparse)},
      {R"({"name":"a","source":{"source":"url","url":"https://me:pw@h/a.git"}})",
       "plugin \"a\" has an unsafe source: plugin source must not include a password; use an SSH "
       "agent or Git credential helper"},
      {R"({"name":"a","source":{"source":"url","url":"https://h/a","ref":"v1\n"}})",
       "plugin \"a\" has an unsafe source: plugin source contains a control character"},
      {R"({"name":"a/b","source":"./a"})",
       "plugin marketplace plugin \"a/b\" is not a safe path name"},
      {R"({"name":"a\\b","source":"./a"})",
       "plugin marketplace plugin \"a\\\\b\" is not a safe path name"},
      {R"({"name":"..","source":"./a"})",
       "plugin marketplace plugin \"..\" is not a safe path name"},
      {R"({"name":" --marketplace=evil","source":"./a"})",
       "plugin marketplace plugin \"--marketplace=evil\" is not a safe path name"},
      {R"({"name":"a\u0007","source":"./a"})",
       "plugin marketplace plugin \"a\\a\" contains a control character"},
      {R"({"name":"  ","source":"./a"})",
       "plugin marketplace contains a plugin with an empty name"},
      {R"({"name":null,"source":"./a"})",
       "plugin marketplace contains a plugin with an empty name"},
      // What the reader alone refuses.
      {R"({"source":"./a"})", "plugin marketplace entry 1 has no name"},
      {R"({"name":7,"source":"./a"})", "plugin marketplace entry 1 name is not a string"},
      {R"("a")", "plugin marketplace entry 1 is not a JSON object"},
      {R"({"name":"a","source":5})",
       "plugin marketplace entry 1: plugin source is not a string or an object"},
      // Laid out anew, a deep value would grow with its depth.
      {R"({"name":"a","source":"./a","deep":)" + Nested(17) + "}",
       "plugin marketplace entry 1 member \"deep\" nests deeper than 16 levels"},
      {R"({"name":"a","source":{"source":"x","more":)" + Nested(16) + "}}",
       "plugin marketplace entry 1 member \"source\" nests deeper than 16 levels"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Parse(WithEntry(c.entry)), ErrorIs(c.message)) << c.entry;
  }
}

// Names match without regard to case, the last one given winning, in an
// entry as in a source; the checks see what is kept.
TEST(ParseMarketplaceTest, EntryMembersMatchWhateverTheirCase) {
  const struct {
    std::string entry;
    std::string refused;  // empty: read as the plugin "a" from "./a"
  } cases[] = {
      {R"({"Name":"a","SOURCE":"./a"})", ""},
      {R"({"NAME":"../evil","name":"a","source":"./a"})", ""},
      {R"({"name":"a","NAME":"../evil","source":"./a"})",
       "plugin marketplace plugin \"../evil\" is not a safe path name"},
      {R"({"name":"a","source":"./a","Source":"../x"})",
       "plugin \"a\" has an unsafe source: " + std::string(kSparse)},
      {R"({"name":"a","source":{"source":"local","path":"./a","PATH":"../x"}})",
       "plugin \"a\" has an unsafe source: " + std::string(kSparse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Result<MarketplaceCatalog> catalog = Parse(WithEntry(c.entry));
    if (!c.refused.empty()) {
      EXPECT_THAT(catalog, ErrorIs(c.refused));
      continue;
    }
    ASSERT_THAT(catalog, IsOk());
    EXPECT_EQ(catalog->Entries[0].Name, "a");
    EXPECT_EQ(catalog->Entries[0].Source, (PluginSource{.Kind = "local", .Path = "./a"}));
    EXPECT_THAT(catalog->Entries[0].Raw,
                ElementsAre(Pair("name", ::testing::_), Pair("source", ::testing::_)));
  }
}

TEST(ParseMarketplaceTest, KeepsAMemberSixteenLevelsDeep) {
  Result<MarketplaceCatalog> catalog =
      Parse(WithEntry(R"({"name":"a","source":"./a","deep":)" + Nested(16) + "}"));
  ASSERT_THAT(catalog, IsOk());
  EXPECT_EQ(catalog->Entries[0].Raw.at("deep").Raw(), Nested(16));
}

TEST(ParseMarketplaceTest, DuplicatesAreFoundAfterTrimming) {
  EXPECT_THAT(
      Parse(R"({"plugins":[{"name":"a","source":"./a"},{"name":" a\u00a0","source":"./b"}]})"),
      ErrorIs("plugin marketplace contains duplicate plugin \"a\""));
  // Names differing in case are different plugins.
  EXPECT_THAT(Parse(R"({"plugins":[{"name":"a","source":"./a"},{"name":"A","source":"./b"}]})"),
              IsOk());
}

TEST(ParseMarketplaceTest, ChecksTheWholeBeforeTheEntries) {
  const struct {
    std::string data;
    std::string source;
    std::string marketplace;
    std::string message;
  } cases[] = {
      {R"({"plugins":[]})", "  ", "m", "plugin marketplace source is empty"},
      {R"({"plugins":[]})", std::string(kSource), "m", "plugin marketplace has no plugins"},
      {R"({"plugins":null})", std::string(kSource), "m", "plugin marketplace has no plugins"},
      {R"({})", std::string(kSource), "m", "plugin marketplace has no plugins"},
      {"null", std::string(kSource), "m", "plugin marketplace has no plugins"},
      {R"({"plugins":[{"name":"a/b"}]})", std::string(kSource), "a/b",
       "plugin marketplace plugin \"a/b\" is not a safe path name"},
      {R"({"plugins":[]})", std::string(kSource), " m",
       "plugin marketplace plugin \" m\" has surrounding whitespace"},
      // Reading errors come before every check.
      {R"({"plugins":[7]})", "", "a/b", "plugin marketplace entry 1 is not a JSON object"},
      {R"({"plugins":{}})", "", "m", "plugin marketplace plugins is not a JSON array"},
      {R"({"name":1,"plugins":[]})", "", "m", "plugin marketplace name is not a string"},
      {R"({"interface":[],"plugins":[]})", "", "m",
       "plugin marketplace interface is not a JSON object"},
      {R"([])", "", "m", "plugin marketplace is not a JSON object"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ParseMarketplace(c.data, c.source, "main", c.marketplace), ErrorIs(c.message))
        << c.data;
  }
}

TEST(ParseMarketplaceTest, RefusesTrailingData) {
  const Result<MarketplaceCatalog> parsed =
      Parse(WithEntry(R"({"name":"a","source":"./a"})") + " {}");
  EXPECT_THAT(parsed, ErrorIs("invalid character \"{\" at offset 53"));
  EXPECT_THAT(Parse(WithEntry(R"({"name":"a","source":"./a"})") + " \n\t"), IsOk());
}

}  // namespace
}  // namespace vorlan::plugin
