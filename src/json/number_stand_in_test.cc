#include "json/number_stand_in_internal.h"

#include <gtest/gtest.h>

namespace vorlan::json {
namespace {

std::string InChunks(std::string text, std::size_t step) {
  NumberStandIns numbers;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += step) {
    const std::size_t size = std::min(step, text.size() - at);
    const std::span<char> piece = numbers.Replace(std::span(text.data() + at, size), Chunk::kMore);
    out.append(piece.data(), piece.size());
  }
  // A number that reaches the end of the text might still go on, so "01e400" is held back until
  // this call releases it.
  const std::span<char> rest = numbers.Replace({}, Chunk::kLast);
  return out.append(rest.data(), rest.size());
}

TEST(NumberStandInTest, OnlyNumbersBeyondADoubleGetAStandInOfTheirLength) {
  // About 7.3e399, beyond a double without any exponent. Its first 308 digits, used below, make
  // about 7.3e307, which still fits.
  const std::string digits400 = "7" + std::string(399, '3');
  struct Case {
    std::string text;
    std::string replaced;
  } cases[] = {
      {R"({"created":1e309,"data":["gpt-6"]})", R"({"created":1e000,"data":["gpt-6"]})"},
      {"[-1.5E+400, 0.1e400]", "[-1e000000, 0e00000]"},
      {"[" + digits400 + "]", "[7e" + std::string(398, '0') + "]"},
      {"[1e308, 1e-400, -0, 12.5e3, " + digits400.substr(0, 308) + "]",
       "[1e308, 1e-400, -0, 12.5e3, " + digits400.substr(0, 308) + "]"},
      // Strings are left alone, escaped quotes included.
      {R"(["1e400", "\"1e400", "\\", 1e400])", R"(["1e400", "\"1e400", "\\", 1e000])"},
      // What the parser would read as two numbers, or refuse.
      {"01e400", "01e000"},
      {"1e400-1e400", "1e000-1e000"},
      {"1.e400 -e400 +1e400x", "1.e400 -e400 +1e000x"},
      // The stand-in ends in exponent digits, so what stopped the number
      // still stops it.
      {"[1e400e5, 1e400.5]", "[1e000e5, 1e000.5]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // ReplaceAll edits in place, and c.text is needed unchanged for the checks that follow.
    std::string whole = c.text;
    NumberStandIns::ReplaceAll(whole);
    EXPECT_EQ(whole, c.replaced);
    EXPECT_EQ(NumberStandIns::Needed(c.text), c.text != c.replaced);
    // Even at 64 the 400 digits are spread over seven pieces, so the run has to be carried across
    // several calls.
    for (const std::size_t step : {1, 2, 3, 7, 64}) {
      SCOPED_TRACE(step);
      EXPECT_EQ(InChunks(c.text, step), c.replaced);
    }
  }
}

}  // namespace
}  // namespace vorlan::json
