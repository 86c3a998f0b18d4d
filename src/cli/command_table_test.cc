/*
 * Tests which command words count as known when help is asked for, and which names start a
 * workflow. Both tests go through the real command table rather than a copy. The second uses empty
 * entry points, so the error message shows how far startCommand got.
 */
#include "cli/command_table.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using test_support::ErrorIs;

TEST(CommandHelpRequestedTest, OnlyForKnownCommandWords) {
  struct Case {
    std::vector<std::string> args;
    bool want;
  };
  // A true case needs both an exact, case-sensitive help flag and a word with a row; --help alone
  // counts because its word is install.
  const Case cases[] = {
      {{}, false},
      {{"doctor"}, false},
      {{"--HELP"}, false},
      {{"-help"}, false},
      {{"--help=1"}, false},
      {{"--help"}, true},
      {{"-x", "-h"}, true},
      {{"update", "--self", "-h"}, true},
      {{"version", "--help"}, true},
      {{"help", "-h"}, true},
      {{"foo", "--help"}, false},
      {{"", "-h"}, false},
      {{"Doctor", "-h"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandHelpRequested(c.args), c.want) << ::testing::PrintToString(c.args);
  }
}

TEST(StartCommandTest, OnlyAWorkflowRowStartsAnything) {
  // Every workflow is absent, so a name that reached one would say so.
  const EntryPoints entry{};
  StringWriter out;
  const Invocation invocation{os::OsFile::Stdin(), out, out, entry};
  struct Case {
    std::string name;
    std::string message;
  };
  // The first five names have no row or a row without Start; the last two reach Start and find
  // their workflow empty.
  const Case cases[] = {
      {"help", R"(unknown command "help")"},
      {"version", R"(unknown command "version")"},
      {"-h", R"(unknown command "-h")"},
      {"", R"(unknown command "")"},
      {"Uninstall", R"(unknown command "Uninstall")"},
      {"uninstall", "vorlan uninstall is not available in this version"},
      {"install", "vorlan install is not available in this version"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(startCommand(ParsedCommand{.Name = c.name}, invocation), ErrorIs(c.message))
        << c.name;
  }
  // The same writer serves as Out and ErrOut, so this covers both streams.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vorlan::cli
