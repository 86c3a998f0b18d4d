/*
 * Checks the RFC 3339 text against a table of instants and offsets, and the host's zone lookup
 * against std::localtime. At() builds the UTC instants for both tests; the second also uses it to
 * turn the C library's calendar fields back into seconds.
 */
#include "base/clock.h"

#include <ctime>

#include <gtest/gtest.h>

namespace vorlan {
namespace {

using namespace std::chrono_literals;

std::chrono::sys_seconds At(int year, unsigned month, unsigned day, std::chrono::seconds time) {
  return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) /
                               std::chrono::day(day)) +
         time;
}

TEST(FormatRFC3339Test, WritesTheZonesFieldsAndItsOffset) {
  const std::chrono::sys_seconds instant = At(2026, 3, 1, 1h + 30min);
  const struct {
    ZonedTime time;
    const char* want;
  } cases[] = {
      {InUTC(instant), "2026-03-01T01:30:00Z"},
      {{instant, 8h}, "2026-03-01T09:30:00+08:00"},
      // The local day may be the one before.
      {{instant, -(5h + 45min)}, "2026-02-28T19:45:00-05:45"},
      {{At(2024, 2, 29, 23h + 59min + 59s), 1min}, "2024-03-01T00:00:59+00:01"},
      {InUTC(At(1969, 12, 31, 23h)), "1969-12-31T23:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRFC3339(c.time), c.want);
}

// The C library reads the zone on its own path; both must tell the same
// local time for winter, summer and far-off instants.
TEST(InLocalZoneTest, AgreesWithTheCLibrarysLocalTime) {
  for (const std::chrono::sys_seconds instant :
       {At(2024, 1, 15, 12h), At(2024, 7, 15, 12h), At(1970, 1, 2, 0s), At(2040, 8, 1, 3h)}) {
    const std::time_t seconds = static_cast<std::time_t>(instant.time_since_epoch().count());
    // The result points to storage that the next call may overwrite, so it is used up within this
    // round of the loop.
    const std::tm* fields = std::localtime(&seconds);
    ASSERT_NE(fields, nullptr);
    // tm_year counts from 1900 and tm_mon from 0. Reading local fields as if they were UTC makes
    // the difference from the instant the offset: eight hours ahead, 12:00 reads 20:00, leaving
    // 8h.
    const std::chrono::sys_seconds local =
        At(fields->tm_year + 1900, unsigned(fields->tm_mon + 1), unsigned(fields->tm_mday),
           std::chrono::hours(fields->tm_hour) + std::chrono::minutes(fields->tm_min) +
               std::chrono::seconds(fields->tm_sec));
    const ZonedTime zoned = InLocalZone(instant);
    EXPECT_EQ(zoned.Instant, instant);
    EXPECT_EQ(zoned.Offset, local - instant) << FormatRFC3339(InUTC(instant));
  }
}

}  // namespace
}  // namespace vorlan
