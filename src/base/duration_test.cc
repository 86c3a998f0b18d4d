/*
 * Checks duration text in both directions from tables: the exact output of formatting, the values
 * and error messages of parsing, and that formatted text parses back to the same count. The
 * extreme counts appear in each direction, since overflow and sign handling meet there.
 */
#include "base/duration.h"

#include <chrono>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/matchers.h"

namespace vorlan {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using test_support::ErrorIs;
using test_support::HasValue;

constexpr Duration kMax = Duration(std::numeric_limits<long long>::max());
// Its magnitude is one more than that of kMax, so it has no positive counterpart.
constexpr Duration kMin = Duration(std::numeric_limits<long long>::min());

TEST(FormatDurationTest, WritesGoDurationText) {
  struct Case {
    Duration duration;
    std::string want;
  };
  // The cases cover each unit's range, zeros inside a fraction and zero-valued smaller units. The
  // micro sign is spelled as its two UTF-8 bytes.
  const Case cases[] = {
      {Duration(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(1500), "1.5\xC2\xB5s"},
      {microseconds(999), "999\xC2\xB5s"},
      {milliseconds(100), "100ms"},
      {microseconds(1001), "1.001ms"},
      {milliseconds(1500), "1.5s"},
      {seconds(15), "15s"},
      {seconds(90), "1m30s"},
      {minutes(2), "2m0s"},
      {hours(1), "1h0m0s"},
      {seconds(1) + nanoseconds(1), "1.000000001s"},
      {hours(26) + minutes(3) + milliseconds(4), "26h3m0.004s"},
      {-milliseconds(1500), "-1.5s"},
      {-nanoseconds(1), "-1ns"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.duration), c.want) << c.want;
}

TEST(ParseDurationTest, ReadsGoDurationText) {
  struct Case {
    std::string text;
    Duration want;
  };
  // A sign may only lead the whole text, and units need not follow any order of size. The last
  // case parses only because the sign is applied after the sum.
  const Case cases[] = {
      {"15s", seconds(15)},
      {"1m30s", seconds(90)},
      {"1.5s", milliseconds(1500)},
      {"100ms", milliseconds(100)},
      {"3\xC2\xB5s", microseconds(3)},  // micro sign
      {"3\xCE\xBCs", microseconds(3)},  // Greek mu
      {"3us", microseconds(3)},
      {"7ns", nanoseconds(7)},
      {"2h", hours(2)},
      {"+5s", seconds(5)},
      {"-1.5h", -minutes(90)},
      {".5s", milliseconds(500)},
      {"5.s", seconds(5)},
      {"0", Duration(0)},
      {"-0", Duration(0)},
      {"0s", Duration(0)},
      {"1h2m3s4ms5us6ns",
       hours(1) + minutes(2) + seconds(3) + milliseconds(4) + microseconds(5) + nanoseconds(6)},
      {"1.0000000001s", seconds(1)},  // digits past nanoseconds are dropped
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
  };
  for (const Case& c : cases) EXPECT_THAT(ParseDuration(c.text), HasValue(c.want)) << c.text;
}

TEST(ParseDurationTest, RejectsMalformedAndOverflowingText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The overflow cases stop at different guards: twenty nines while reading digits, 3000000h when
  // multiplying by the unit (2562047h is the most that fits), and 9223372036854775808ns only at
  // the end, where it lacks a minus sign. In the raw strings \xc2 is literal text, as the message
  // spells the byte.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"x", R"(time: invalid duration "x")"},
      {"-", R"(time: invalid duration "-")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1s.s", R"(time: invalid duration "1s.s")"},
      {"1s-2s", R"(time: unknown unit "s-" in duration "1s-2s")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"1.5", R"(time: missing unit in duration "1.5")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"1s ", R"(time: unknown unit "s " in duration "1s ")"},
      {"1\xC2\xB5", R"(time: unknown unit "\xc2\xb5" in duration "1\xc2\xb5")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
      {"9223372036854775807ns1ns", R"(time: invalid duration "9223372036854775807ns1ns")"},
      // Two halves of the range must not wrap around to zero.
      {"9223372036854775808ns9223372036854775808ns",
       R"(time: invalid duration "9223372036854775808ns9223372036854775808ns")"},
  };
  for (const Case& c : cases) EXPECT_THAT(ParseDuration(c.text), ErrorIs(c.message)) << c.text;
}

TEST(DurationTest, FormattedTextParsesBack) {
  // The extremes survive because their nine fraction digits give a scale of 1e9, equal to the
  // nanoseconds in a second. The factor is then exactly 1 and the floating-point step loses
  // nothing.
  for (const Duration d :
       {Duration(nanoseconds(1500)), Duration(milliseconds(1500)), Duration(seconds(90)),
        hours(49) + nanoseconds(3), Duration(-minutes(7)), kMax, kMin}) {
    EXPECT_THAT(ParseDuration(FormatDuration(d)), HasValue(d)) << FormatDuration(d);
  }
}

}  // namespace
}  // namespace vorlan
