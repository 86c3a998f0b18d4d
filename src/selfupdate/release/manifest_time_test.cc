/*
 * Checks parseRFC3339 from both sides: texts that must give an exact instant, and texts that must
 * fail with a given message. The messages are stored without their common start, and the loop puts
 * in the quoted value and the layout.
 */
#include "selfupdate/release/manifest_time.h"

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/support/matchers.h"

namespace vorlan::selfupdate {
namespace {

using namespace std::chrono;
using test_support::ErrorIs;
using test_support::HasValue;

// The layout in quotation marks, as %q prints it in the errors.
constexpr std::string_view kLayout = "\"2006-01-02T15:04:05Z07:00\"";

// Takes the time of day as nanoseconds, so sums such as 9h + 30min + 500ms convert without loss.
Timestamp At(year_month_day date, nanoseconds time_of_day) {
  return Timestamp(sys_days(date)) + time_of_day;
}

TEST(ManifestTimeTest, ReadsTimestampsIntoUTC) {
  struct Case {
    std::string value;
    Timestamp want;
  };
  // The offset is taken away to reach UTC: 09:30 at +08:00 is 01:30, and 01:30 at -08:00 is 09:30.
  // 23:59:59 on February 29 at -23:59 gains almost a day and lands on March 1 at 23:58:59.
  const Case cases[] = {
      {"2026-03-01T09:30:00Z", At(2026y / 3 / 1, 9h + 30min)},
      {"2026-03-01T09:30:00.5+08:00", At(2026y / 3 / 1, 1h + 30min + 500ms)},
      {"2026-03-01T01:30:00.123456789-08:00", At(2026y / 3 / 1, 9h + 30min + 123456789ns)},
      // Digits below a nanosecond are dropped, not rounded.
      {"2026-03-01T09:30:00.9999999999Z", At(2026y / 3 / 1, 9h + 30min + 999999999ns)},
      {"2024-02-29T23:59:59-23:59", At(2024y / 3 / 1, 23h + 58min + 59s)},
      {"1970-01-01T00:00:00+00:00", Timestamp{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_THAT(parseRFC3339(c.value), HasValue(c.want));
  }
}

TEST(ManifestTimeTest, NamesThePartThatCannotBeRead) {
  struct Case {
    std::string value;
    std::string error;
  };
  // The quoted rest starts at the element that failed, not at the bad character: "9:30:00Z" is
  // quoted whole although its 9 is a digit. The last two rows are well-formed dates that
  // nanoseconds in 64 bits cannot reach.
  const Case cases[] = {
      {"", " as %s: cannot parse \"\" as \"2006\""},
      {"26-03-01T09:30:00Z", " as %s: cannot parse \"26-03-01T09:30:00Z\" as \"2006\""},
      {"2026/03/01T09:30:00Z", " as %s: cannot parse \"/03/01T09:30:00Z\" as \"-\""},
      {"2026-3-01T09:30:00Z", " as %s: cannot parse \"3-01T09:30:00Z\" as \"01\""},
      {"2026-03-01 09:30:00Z", " as %s: cannot parse \" 09:30:00Z\" as \"T\""},
      {"2026-03-01t09:30:00Z", " as %s: cannot parse \"t09:30:00Z\" as \"T\""},
      {"2026-03-01T9:30:00Z", " as %s: cannot parse \"9:30:00Z\" as \"15\""},
      {"2026-03-01T09:30Z", " as %s: cannot parse \"Z\" as \":\""},
      {"2026-03-01T09:30:0Z", " as %s: cannot parse \"0Z\" as \"05\""},
      {"2026-03-01T09:30:00", " as %s: cannot parse \"\" as \"Z07:00\""},
      {"2026-03-01T09:30:00z", " as %s: cannot parse \"z\" as \"Z07:00\""},
      {"2026-03-01T09:30:00.Z", " as %s: cannot parse \".Z\" as \"Z07:00\""},
      {"2026-03-01T09:30:00,5Z", " as %s: cannot parse \",5Z\" as \"Z07:00\""},
      {"2026-03-01T09:30:00+0800", " as %s: cannot parse \"+0800\" as \"Z07:00\""},
      {"2026-03-01T09:30:00+08", " as %s: cannot parse \"+08\" as \"Z07:00\""},
      {"2026-03-01T09:30:00Zjunk", ": extra text: \"junk\""},
      {"2026-03-01T09:30:00+08:00\n", ": extra text: \"\\n\""},
      {"2026-13-01T09:30:00Z", ": month out of range"},
      {"2026-00-01T09:30:00Z", ": month out of range"},
      {"2026-02-29T09:30:00Z", ": day out of range"},
      {"2026-04-31T09:30:00Z", ": day out of range"},
      {"2026-04-00T09:30:00Z", ": day out of range"},
      {"2026-03-01T24:00:00Z", ": hour out of range"},
      {"2026-03-01T09:60:00Z", ": minute out of range"},
      {"2026-03-01T09:30:60Z", ": second out of range"},
      {"2026-03-01T09:30:00+24:00", ": timezone hour out of range"},
      {"2026-03-01T09:30:00+08:60", ": timezone minute out of range"},
      {"1677-01-01T00:00:00Z", ": year out of range"},
      {"2262-04-12T00:00:00Z", ": year out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string error = c.error;
    // Only the rows about an unreadable element hold %s; the range and extra-text messages do not
    // name the layout. The 2 is the length of "%s".
    if (const std::size_t at = error.find("%s"); at != std::string::npos) {
      error.replace(at, 2, kLayout);
    }
    EXPECT_THAT(parseRFC3339(c.value), ErrorIs("parsing time " + text::Quote(c.value) + error));
  }
}

}  // namespace
}  // namespace vorlan::selfupdate
