#include "codex/toml_quote.h"

#include <gtest/gtest.h>
#include "codex/toml_document.h"

namespace vorlan::codex {
namespace {

// What a real TOML parser reads back from `value = <quoted>`.
std::optional<std::string> parsedValue(const std::string& quoted) {
  try {
    const toml::table table = toml::parse("value = " + quoted + "\n");
    return table["value"].value<std::string>();
  } catch (const toml::parse_error& error) {
    ADD_FAILURE() << quoted << ": " << error.description();
    return std::nullopt;
  }
}

TEST(QuoteTest, EscapesAsTomlBasicStrings) {
  struct Case {
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"gpt-5", R"("gpt-5")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x1b\x7f", 3), R"("\u0000\u001B\u007F")"},
      {"\u0085\u00e9", "\"\\u0085\u00e9\""},
      {std::string("ab\xff\xfe") + "cd", "\"ab\uFFFDcd\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(tomlQuote(c.value), c.want) << c.value;
}

TEST(QuoteTest, RoundTripsThroughATomlParser) {
  for (const std::string value : {"gpt-5", "my\"model", "back\\slash", "tab\there", "line\nbreak",
                                  "esc\x1b", "\u00e9\u4e2d"}) {
    EXPECT_EQ(parsedValue(tomlQuote(value)), value);
  }
  EXPECT_EQ(parsedValue(tomlQuote("bad\xc3(")), "bad\uFFFD(");
}

}  // namespace
}  // namespace vorlan::codex
