/*
 * Pins the plugin grammar with two tables run through parsePluginArgs. The first compares whole
 * PluginOptions records, so a field set by mistake fails as much as a missing one; the second
 * compares the exact message of a refused line. Where a line holds several faults, the expected
 * message also fixes which check comes first, so reordering the checks in the parser breaks rows
 * here.
 */
#include "cli/plugin_args.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using app::PluginCommand;
using test_support::ErrorIs;
using test_support::HasValue;

TEST(ParsePluginArgsTest, FillsTheRecordOfEachCommand) {
  struct Case {
    // Starts after the word "plugin", as parsePluginArgs expects.
    std::vector<std::string> args;
    app::PluginOptions want;
  };
  // Values stay as typed: " m " and " v1 " keep their spaces, and remove accepts an empty
  // selector, since only the shape of the line is judged. A flag may come before the command word,
  // as in --json add x. The three --sparse flags of one row give "a", "" and "b", so an empty
  // value keeps its place; in the next row --sparse takes the empty word as its value, which
  // leaves src as the source.
  const Case cases[] = {
      {{"catalog"}, {.Action = PluginCommand::kCatalog}},
      {{"catalog", "--json"}, {.Action = PluginCommand::kCatalog, .JSON = true}},
      {{"install", "docs"}, {.Action = PluginCommand::kInstallPreset, .Preset = "docs"}},
      {{"list"}, {.Action = PluginCommand::kList}},
      {{"list", "--available", "--json", "--marketplace", " m "},
       {.Action = PluginCommand::kList, .Marketplace = " m ", .Available = true, .JSON = true}},
      {{"add", "p@m", "--marketplace=m"},
       {.Action = PluginCommand::kAdd, .Selector = "p@m", .Marketplace = "m"}},
      {{"--json", "add", "x"}, {.Action = PluginCommand::kAdd, .Selector = "x", .JSON = true}},
      {{"remove", ""}, {.Action = PluginCommand::kRemove, .Selector = ""}},
      {{"marketplace", "add", "owner/repo", "--ref", " v1 ", "--sparse", "a",
        "--sparse=", "--sparse", "b"},
       {.Action = PluginCommand::kMarketplaceAdd,
        .Source = "owner/repo",
        .Ref = " v1 ",
        .Sparse = {"a", "", "b"}}},
      {{"marketplace", "add", "--sparse", "", "src"},
       {.Action = PluginCommand::kMarketplaceAdd, .Source = "src", .Sparse = {""}}},
      {{"marketplace", "list", "--json"},
       {.Action = PluginCommand::kMarketplaceList, .JSON = true}},
      {{"marketplace", "remove", "m"},
       {.Action = PluginCommand::kMarketplaceRemove, .Marketplace = "m"}},
      {{"marketplace", "upgrade"}, {.Action = PluginCommand::kMarketplaceUpgrade}},
      {{"marketplace", "upgrade", "m"},
       {.Action = PluginCommand::kMarketplaceUpgrade, .Marketplace = "m"}},
  };
  for (const Case& c : cases) {
    // The printed arguments are what tells one failing row from another.
    EXPECT_THAT(parsePluginArgs(c.args), HasValue(c.want)) << ::testing::PrintToString(c.args);
  }
}

TEST(ParsePluginArgsTest, RejectsMalformedLinesWithTheirOwnMessages) {
  struct Case {
    std::vector<std::string> args;
    // The whole error text, with the quotes that %q puts around the argument.
    std::string message;
  };
  // A flag alone leaves the command missing, so --json gives the same message as an empty line. A
  // lone "-" begins with a dash and is treated as a flag, not as an operand. A separate word that
  // looks like a flag is not taken as a value: --ref --json lacks an argument, while --ref= has
  // one that is empty. In the combinations, list --ref r --available breaks two rules, and --ref
  // is named because it is checked before --available.
  const Case cases[] = {
      {{}, "plugin command is required"},
      {{"--json"}, "plugin command is required"},
      {{"upgrade"}, R"(unknown plugin command "upgrade")"},
      {{"Catalog"}, R"(unknown plugin command "Catalog")"},
      {{""}, R"(unknown plugin command "")"},
      {{"list", "extra"}, R"(unexpected argument "extra")"},
      {{"catalog", "a", "b"}, R"(unexpected argument "a")"},
      {{"install"}, "plugin install requires a preset"},
      {{"install", "a", "b"}, "plugin install requires a preset"},
      {{"add"}, "plugin add requires a selector"},
      {{"add", "a", "b"}, "plugin add requires a selector"},
      {{"remove"}, "plugin remove requires a selector"},
      {{"marketplace"}, "marketplace action is required"},
      {{"marketplace", "sync"}, R"(unknown marketplace action "sync")"},
      {{"marketplace", "add"}, "marketplace add requires a source"},
      {{"marketplace", "add", "a", "b"}, "marketplace add requires a source"},
      {{"marketplace", "list", "x"}, "marketplace list does not accept a marketplace"},
      {{"marketplace", "list", "--marketplace", "m"},
       "marketplace list does not accept a marketplace"},
      {{"marketplace", "remove"}, "marketplace remove requires a name"},
      {{"marketplace", "upgrade", "a", "b"}, "marketplace upgrade accepts at most one name"},
      // Flags.
      {{"list", "-x"}, R"(unknown argument "-x")"},
      {{"list", "--"}, R"(unknown argument "--")"},
      {{"list", "-"}, R"(unknown argument "-")"},
      {{"list", "--verbose"}, R"(unknown argument "--verbose")"},
      {{"list", "--JSON"}, R"(unknown argument "--JSON")"},
      {{"list", "--=x"}, R"(unknown argument "--=x")"},
      {{"list", "--json", "--json"}, "invalid or duplicate flag --json"},
      {{"list", "--json=true"}, "invalid or duplicate flag --json"},
      {{"list", "--available=", "--json"}, "invalid or duplicate flag --available"},
      {{"marketplace", "add", "s", "--ref="}, "--ref must not be empty"},
      {{"marketplace", "add", "s", "--ref", "  "}, "--ref must not be empty"},
      {{"marketplace", "add", "s", "--ref"}, "flag needs an argument: --ref"},
      {{"marketplace", "add", "s", "--ref", "--json"}, "flag needs an argument: --ref"},
      {{"add", "x", "--marketplace", "-m"}, "flag needs an argument: --marketplace"},
      {{"add", "x", "--marketplace="}, "--marketplace must not be empty"},
      {{"marketplace", "add", "s", "--ref", "a", "--ref=b"}, "flag provided more than once: --ref"},
      {{"add", "x", "--marketplace=a", "--marketplace", "a"},
       "flag provided more than once: --marketplace"},
      // Blank comes before repeated.
      {{"add", "x", "--marketplace=a", "--marketplace= "}, "--marketplace must not be empty"},
      // Combinations, in their order.
      {{"list", "--sparse", "a"}, "--sparse is only supported for marketplace add"},
      {{"list", "--sparse", "a", "--ref", "r"}, "--sparse is only supported for marketplace add"},
      {{"list", "--ref", "r", "--available"}, "--ref is only supported for marketplace add"},
      {{"catalog", "--available", "--json"}, "--available is only supported for plugin list"},
      {{"list", "--available"}, "--available requires --json"},
      {{"marketplace", "upgrade", "--marketplace", "m"},
       "--marketplace is not supported for marketplace upgrade"},
      {{"install", "p", "--marketplace", "m"}, "--marketplace is not supported for this command"},
      {{"marketplace", "remove", "n", "--marketplace", "m"},
       "--marketplace is not supported for this command"},
  };
  // Each row is parsed from scratch; the parser keeps nothing between calls, so rows can be added
  // or moved freely within the table.
  for (const Case& c : cases) {
    EXPECT_THAT(parsePluginArgs(c.args), ErrorIs(c.message)) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vorlan::cli
