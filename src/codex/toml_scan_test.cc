#include "codex/toml_scan.h"

#include <gtest/gtest.h>

namespace vorlan::codex {
namespace {

TEST(NonAsciiOutsideStringsTest, LooksOnlyAtTextOutsideStringsAndComments) {
  struct Case {
    std::string_view text;
    bool want;
  };
  const Case cases[] = {
      {"name = \"caf\xC3\xA9\" # caf\xC3\xA9", false},
      {"a = '''\n\xC3\xA9\n'''\nb = \"\"\"\n\\\"\"\" \xC3\xA9\n\"\"\"", false},
      {"a = 1 \xC3\xA9", true},
      {"\xC3\xA9 = 1", true},
      {"a = \"x\" \xC3\xA9", true},
      {"a = '''\n'''\xC3\xA9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(hasNonAsciiOutsideStrings(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace vorlan::codex
