// Wall-clock time with the zone offset it was read in, as backup names and
// RFC 3339 timestamps need.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vorlan {

struct ZonedTime {
  std::chrono::sys_seconds Instant;  // the moment, as UTC seconds
  std::chrono::seconds Offset{0};    // the zone's offset from UTC at that moment

  // The calendar fields in the zone: seconds since the epoch plus offset.
  std::chrono::sys_seconds Local() const { return Instant + Offset; }
  friend bool operator==(const ZonedTime&, const ZonedTime&) = default;
};

using Clock = std::function<ZonedTime()>;

// The system clock in the host's local zone.
ZonedTime Now();
// `instant` in the host's local zone.
ZonedTime InLocalZone(std::chrono::sys_seconds instant);
// `instant` as UTC.
inline ZonedTime InUTC(std::chrono::sys_seconds instant) { return {instant, {}}; }

// "2026-03-01T09:30:00+08:00", or "...Z" for a zero offset.
std::string FormatRFC3339(const ZonedTime& time);

}  // namespace vorlan
