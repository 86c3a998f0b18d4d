#include "cli/install_args.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/long_flag.h"
#include "tests/support/matchers.h"

namespace vorlan::cli {
namespace {

using testing::ErrorIs;
using testing::HasValue;

TEST(SplitLongFlagTest, SplitsAtTheFirstEqualsSign) {
  struct Case {
    std::string arg;
    bool ok;
    std::string name;
    std::string value;
    bool hasValue;
  };
  const Case cases[] = {
      {"--model", true, "model", "", false},
      {"--model=gpt-x", true, "model", "gpt-x", true},
      {"--model=a=b", true, "model", "a=b", true},
      {"--model=", true, "model", "", true},
      {"--a", true, "a", "", false},
      {"--", false, "", "", false},
      {"--=x", false, "", "", false},
      {"-m", false, "", "", false},
      {"-", false, "", "", false},
      {"model", false, "", "", false},
      {"", false, "", "", false},
  };
  for (const Case& c : cases) {
    const std::optional<LongFlag> flag = splitLongFlag(c.arg);
    ASSERT_EQ(flag.has_value(), c.ok) << c.arg;
    if (!flag) continue;
    EXPECT_EQ(flag->name, c.name) << c.arg;
    EXPECT_EQ(flag->value, c.value) << c.arg;
    EXPECT_EQ(flag->hasValue, c.hasValue) << c.arg;
  }
}

app::InstallOptions Install(std::string key, std::string model,
                            std::vector<std::string> plugins = {}) {
  return {.APIKeyFlag = std::move(key), .Model = std::move(model),
          .PluginIDs = std::move(plugins)};
}

TEST(ParseInstallArgsTest, ReadsTheThreeFlagsInBothSpellings) {
  struct Case {
    std::vector<std::string> args;
    app::InstallOptions want;
  };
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
