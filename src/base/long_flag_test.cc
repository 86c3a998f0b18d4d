#include "base/long_flag.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vorlan::flags {
namespace {

TEST(SplitLongFlagTest, SplitsAtTheFirstEqualsSign) {
  struct Case {
    std::string Arg;
    bool OK;
    std::string Name;
    std::string Value;
    bool HasValue;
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
    const std::optional<LongFlag> flag = splitLongFlag(c.Arg);
    ASSERT_EQ(flag.has_value(), c.OK) << c.Arg;
    if (!flag) continue;
    EXPECT_EQ(flag->Name, c.Name) << c.Arg;
    EXPECT_EQ(flag->Value, c.Value) << c.Arg;
    EXPECT_EQ(flag->HasValue, c.HasValue) << c.Arg;
  }
}

}  // namespace
}  // namespace vorlan::flags
