/*
 * Reads the current time to the whole second and writes zoned times as RFC 3339 text.
 */
#include "base/clock.h"

#include <fmt/format.h>

namespace vorlan {

ZonedTime Now() {
  return InLocalZone(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

std::string FormatRFC3339(const ZonedTime& time) {
  const auto local = time.Local();
  // Rounds down even before 1970: -3600 seconds gives day -1 and 23:00.
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(local - day);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(date.year()),
                                unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
                                clock.minutes().count(), clock.seconds().count());
  const long long offset = time.Offset.count();
  if (offset == 0) return out + "Z";
  // The sign is printed separately: -20700 becomes 20700, giving 05 hours and 345 % 60 = 45
  // minutes.
  const long long magnitude = offset < 0 ? -offset : offset;
  out +=
      fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude / 60) % 60);
  return out;
}

}  // namespace vorlan
