/*
 * Checks parseCommand through two tables: lines that must give an exact record, compared as a
 * whole so that a stray option in another member shows, and lines that must fail with an exact
 * message. Both go through the real command table, so a change to a row or its parser shows up
 * here too.
 */
#include "cli/parse_command.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using test_support::ErrorIs;
using test_support::HasValue;

TEST(ParseCommandTest, FillsOnlyTheMemberOfTheCommand) {
  struct Case {
    std::vector<std::string> args;
    ParsedCommand want;
  };
  // An empty line and one that begins with an option both name install. Interactive stays false
  // for the empty line, because the dispatch sets it after parsing.
  const Case cases[] = {
      {{}, {.Name = "install"}},
      {{"install"}, {.Name = "install"}},
      {{"--api-key", "k", "--model=m"},
       {.Name = "install", .Install = {.APIKeyFlag = "k", .Model = "m"}}},
      {{"install", "--plugin", "p"}, {.Name = "install", .Install = {.PluginIDs = {"p"}}}},
      {{"doctor"}, {.Name = "doctor"}},
      {{"plugin", "list"}, {.Name = "plugin", .Plugin = {.Action = app::PluginCommand::kList}}},
      {{"update"}, {.Name = "update"}},
      {{"update", "--self"}, {.Name = "update", .Update = {.Self = true}}},
      {{"restore"}, {.Name = "restore"}},
      {{"restore", "--latest"}, {.Name = "restore", .Restore = {.Latest = true}}},
      {{"uninstall"}, {.Name = "uninstall"}},
      {{"uninstall", "--yes"}, {.Name = "uninstall", .Uninstall = {.Yes = true}}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(parseCommand(c.args), HasValue(c.want)) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandTest, NamesTheFirstFault) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Command words match by exact case, so Doctor is unknown; help is unknown as well, since it is
  // answered before parsing. Of two surplus words the first is named: doctor a b blames a.
  const Case cases[] = {
      {{"foo"}, R"(unknown command "foo")"},
      {{""}, R"(unknown command "")"},
      {{"Doctor"}, R"(unknown command "Doctor")"},
      {{"help"}, R"(unknown command "help")"},
      {{"-x"}, R"(unknown argument "-x")"},
      {{"install", "extra"}, R"(unknown argument "extra")"},
      {{"doctor", "a", "b"}, R"(unknown argument "a")"},
      {{"restore", "--latest", "--latest"}, R"(unknown argument "--latest" for restore)"},
      {{"restore", "--latest=1"}, R"(unknown argument "--latest=1" for restore)"},
      {{"restore", "--yes"}, R"(unknown argument "--yes" for restore)"},
      {{"uninstall", "-y"}, R"(unknown argument "-y" for uninstall)"},
      {{"update", "now"}, R"(unknown argument "now" for update)"},
      {{"plugin"}, "plugin command is required"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(parseCommand(c.args), ErrorIs(c.message)) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace vorlan::cli
