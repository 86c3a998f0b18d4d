#include "codex/toml_equal.h"

#include <gtest/gtest.h>

namespace vorlan::codex {
namespace {

TEST(SameTomlTest, EqualOnlyWhereTheTextsMeanAndWriteTheSame) {
  struct Case {
    const char* left;
    const char* right;
    bool same;
  };
  const Case cases[] = {
      {"", "", true},
      // Order, spacing and comments are not meaning.
      {"a = 1\nb = \"x\"\n", "b = 'x' # note\na=1\n", true},
      {"x = nan\n", "x = nan\n", true},
      {"[t]\nv = [1, {k = 2.5}]\n", "t.v = [ 1, { k = 2.5 } ]\n", true},
      {"d = 1979-05-27T07:32:00Z\n", "d = 1979-05-27T07:32:00Z\n", true},
      {"a = 1\n", "a = 2\n", false},
      {"a = 1\n", "a = 1.0\n", false},
      {"a = 1\n", "a = \"1\"\n", false},
      {"a = 1\n", "a = 1\nb = 1\n", false},
      {"a = 1\nb = 1\n", "a = 1\nc = 1\n", false},
      {"x = 0.0\n", "x = -0.0\n", false},
      {"x = nan\n", "x = inf\n", false},
      // Written differently, as printing would show.
      {"a = 16\n", "a = 0x10\n", false},
      {"t = {a = 1}\n", "[t]\na = 1\n", false},
      {"v = [1, 2]\n", "v = [2, 1]\n", false},
      {"v = [1]\n", "v = [1, 1]\n", false},
      {"[t.u]\nx = [[1]]\n", "[t.u]\nx = [[2]]\n", false},
  };
  for (const Case& c : cases) {
    const toml::table left = toml::parse(c.left);
    const toml::table right = toml::parse(c.right);
    EXPECT_EQ(SameToml(left, right), c.same) << c.left << " | " << c.right;
    EXPECT_EQ(SameToml(right, left), c.same) << c.right << " | " << c.left;
  }
}

}  // namespace
}  // namespace vorlan::codex
