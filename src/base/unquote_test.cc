/*
 * Runs Unquote over a table of accepted and refused literals, with nullopt standing for refusal.
 */
#include "base/unquote.h"

#include <gtest/gtest.h>

namespace vorlan::text {
namespace {

TEST(UnquoteTest, ReadsEachLiteralForm) {
  struct Case {
    std::string_view literal;
    std::optional<std::string> want;
  };
  // The escape \xff must give the byte FF, while a raw FF byte between quotes must give U+FFFD. In
  // the row "\" the backslash escapes the second quote, so the literal is never closed.
  const Case cases[] = {
      {R"("gpt-5")", "gpt-5"},
      {R"("a\"b\\c\td\n")", "a\"b\\c\td\n"},
      {R"("\x41\101\u00e9\U0001F600")", "AA\u00e9\U0001F600"},
      {R"("\xff")", std::string("\xff")},
      {"\"caf\xc3\xa9\"", "caf\u00e9"},
      {"\"\xff\"", "\uFFFD"},
      {"`raw \\n\r`", "raw \\n"},
      {"'x'", "x"},
      {"'\u00e9'", "\u00e9"},
      {R"('\'')", "'"},
      {R"("")", ""},
      // Not one whole literal.
      {R"("gpt-5" # comment)", std::nullopt},
      {R"("a"b")", std::nullopt},
      {"'ab'", std::nullopt},
      {"''", std::nullopt},
      {"`a`b`", std::nullopt},
      {"gpt-5", std::nullopt},
      {"\"", std::nullopt},
      {"\"open", std::nullopt},
      // Malformed escapes.
      {R"("\'")", std::nullopt},
      {R"('\"')", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\uD800")", std::nullopt},
      {R"("\U00110000")", std::nullopt},
      {R"("\400")", std::nullopt},
      {R"("\")", std::nullopt},
      {"\"a\nb\"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing optionals keeps an empty literal, which succeeds with an empty string, apart from
    // a refusal.
    EXPECT_EQ(Unquote(c.literal), c.want) << c.literal;
  }
}

}  // namespace
}  // namespace vorlan::text
