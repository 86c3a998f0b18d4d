#include "base/long_flag.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vorlan::flags {
namespace {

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
    EXPECT_EQ(flag->Name, c.name) << c.arg;
    EXPECT_EQ(flag->Value, c.value) << c.arg;
    EXPECT_EQ(flag->HasValue, c.hasValue) << c.arg;
  }
}

}  // namespace
}  // namespace vorlan::flags
