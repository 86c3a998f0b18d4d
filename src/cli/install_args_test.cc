/*
 * Tests the install and update parsers with tables of command lines, each paired with the options
 * or the exact error message expected. The accepted lines cover both spellings of a flag,
 * untrimmed values and repeated plugins; the refused ones also settle which fault is reported when
 * a line has several. Each case calls its parser afresh, so the order of the cases does not
 * matter.
 */
#include "cli/install_args.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using test_support::ErrorIs;
using test_support::HasValue;

// A flag that is not given is expected as an empty string or an empty list.
app::InstallOptions Install(std::string key, std::string model,
                            std::vector<std::string> plugins = {}) {
  return {.APIKeyFlag = std::move(key), .Model = std::move(model), .PluginIDs = std::move(plugins)};
}

TEST(ParseInstallArgsTest, ReadsTheThreeFlagsInBothSpellings) {
  struct Case {
    std::vector<std::string> args;
    app::InstallOptions want;
  };
  // Only the first equals sign splits a flag, so --model=a=b yields a=b. A value that begins with
  // a dash works when joined, as in --model=-x. Plugins keep their order and duplicates: a, b, a
  // stays three entries. Help flags are passed over and leave no trace in the options.
  const Case cases[] = {
      {{}, Install("", "")},
      {{"--model=gpt-x"}, Install("", "gpt-x")},
      {{"--model", "gpt-x"}, Install("", "gpt-x")},
      {{"--model=a=b"}, Install("", "a=b")},
      {{"--model=-x"}, Install("", "-x")},
      {{"--api-key", "sk-1", "--model", "m"}, Install("sk-1", "m")},
      {{"--api-key", " sk-1 ", "--model", " m "}, Install(" sk-1 ", " m ")},
      {{"--plugin", "a", "--plugin=b", "--plugin", "a"}, Install("", "", {"a", "b", "a"})},
      {{"--help", "--model", "m", "-h"}, Install("", "m")},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(parseInstallArgs(c.args), HasValue(c.want)) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseInstallArgsTest, NamesTheFirstFault) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A missing value and a blank one have different messages: --model at the end of the line, or
  // before an argument that begins with a dash, needs an argument, while --model followed by three
  // spaces must not be empty.
  const Case cases[] = {
      {{"extra"}, R"(unknown argument "extra")"},
      {{"--yes"}, R"(unknown argument "--yes")"},
      {{"-m", "x"}, R"(unknown argument "-m")"},
      {{"--"}, R"(unknown argument "--")"},
      {{"--=x"}, R"(unknown argument "--=x")"},
      {{"--Model=x"}, R"(unknown argument "--Model=x")"},
      {{"--model", "m", "extra", "--bogus"}, R"(unknown argument "extra")"},
      {{"--model"}, "flag needs an argument: --model"},
      {{"--model", "--plugin", "x"}, "flag needs an argument: --model"},
      {{"--model", "-"}, "flag needs an argument: --model"},
      {{"--api-key="}, "--api-key must not be empty"},
      {{"--model", ""}, "--model must not be empty"},
      {{"--model", "   "}, "--model must not be empty"},
      {{"--plugin=\t"}, "--plugin must not be empty"},
      {{"--api-key", "a", "--api-key=b"}, "flag provided more than once: --api-key"},
      {{"--model=a", "--model", "b"}, "flag provided more than once: --model"},
      // The value is checked before the repetition.
      {{"--model=a", "--model="}, "--model must not be empty"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(parseInstallArgs(c.args), ErrorIs(c.message)) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseUpdateArgsTest, AcceptsNothingOrOneSelfFlag) {
  EXPECT_THAT(parseUpdateArgs(std::vector<std::string>{}), HasValue(app::UpdateOptions{}));
  EXPECT_THAT(parseUpdateArgs(std::vector<std::string>{"--self"}),
              HasValue(app::UpdateOptions{.Self = true}));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Two --self flags fail on their count, and the message quotes the first. An empty string still
  // counts as an argument, so it is refused where an empty list is accepted.
  const Case cases[] = {
      {{"--self", "--self"}, R"(unknown argument "--self" for update)"},
      {{"--self=1"}, R"(unknown argument "--self=1" for update)"},
      {{"x", "--self"}, R"(unknown argument "x" for update)"},
      {{""}, R"(unknown argument "" for update)"},
  };
  for (const Case& c : cases) EXPECT_THAT(parseUpdateArgs(c.args), ErrorIs(c.message));
}

}  // namespace
}  // namespace vorlan::cli
