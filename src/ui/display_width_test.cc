#include "ui/display_width.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan::ui {
namespace {

TEST(DisplayWidthTest, WidthsOfMixedText) {
  struct Case {
    std::string text;
    std::size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"gpt-5-codex", 11},
      {"移动", 4},                                // CJK ideographs take two
      {"↑/↓ 移动，Enter 确认，Ctrl-C 取消", 33},  // arrows one, fullwidth comma two
      {"e\xcc\x81", 1},                           // e and a combining acute
      {"\x1b", 0},                                // control characters take none
      {"\xff\xfe", 2},                            // each invalid byte shows as one
      {"\xea\xb0\x80\xf0\x9f\x98\x80", 4},        // Hangul syllable, emoji
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayWidth(c.text), c.width) << ::testing::PrintToString(c.text);
  }
}

TEST(DisplayWidthTest, CutsWithoutSplittingACharacter) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string cut;
  };
  const Case cases[] = {
      {"abcdef", 6, "abcdef"}, {"abcdef", 4, "abcd"},          {"abcdef", 0, ""},
      {"a移动", 2, "a"},  // the wide character does not fit in the one column left
      {"a移动", 3, "a移"},     {"e\xcc\x81x", 1, "e\xcc\x81"},  // a mark stays with its letter
      {"ab\xff", 2, "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutToWidth(c.text, c.columns), c.cut)
        << ::testing::PrintToString(c.text) << " in " << c.columns;
  }
}

}  // namespace
}  // namespace vorlan::ui
