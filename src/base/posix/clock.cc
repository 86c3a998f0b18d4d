/*
 * Pairs an instant with the local offset from UTC in force at that instant, or with UTC when
 * localtime_r fails.
 */
#include <time.h>

#include "base/clock.h"

namespace vorlan {

ZonedTime InLocalZone(std::chrono::sys_seconds instant) {
  const time_t seconds = static_cast<time_t>(instant.time_since_epoch().count());
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return InUTC(instant);
  return {instant, std::chrono::seconds(local.tm_gmtoff)};
}

}  // namespace vorlan
