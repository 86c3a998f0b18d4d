#include <windows.h>

#include "base/clock.h"

namespace vorlan {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
constexpr long long kTicksPerSecond = 10'000'000;
constexpr long long kEpochTo1601Seconds = 11'644'473'600;

long long Ticks(const FILETIME& time) {
  return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

}  // namespace

ZonedTime InLocalZone(std::chrono::sys_seconds instant) {
  const long long seconds = instant.time_since_epoch().count() + kEpochTo1601Seconds;
  if (seconds < 0) return InUTC(instant);
  const unsigned long long ticks = static_cast<unsigned long long>(seconds) * kTicksPerSecond;
  const FILETIME utc_file{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  TIME_ZONE_INFORMATION zone{};
  SYSTEMTIME local{};
  FILETIME local_file{};
  // The zone's rules for that year, daylight saving included.
  if (!FileTimeToSystemTime(&utc_file, &utc) ||
      !GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) ||
      !SystemTimeToTzSpecificLocalTime(&zone, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_file)) {
    return InUTC(instant);
  }
  return {instant, std::chrono::seconds((Ticks(local_file) - Ticks(utc_file)) / kTicksPerSecond)};
}

}  // namespace vorlan
