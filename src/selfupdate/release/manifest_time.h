// The publication time of a release manifest: RFC 3339 as the release
// server writes it.
#pragma once

#include <chrono>
#include <string_view>

#include "base/error.h"

namespace vorlan::selfupdate {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// A date, an upper-case "T", a time with seconds and an optional fraction,
// then "Z" or a numeric offset of hours and minutes; the instant in UTC. An
// error names the value, the rest of it that failed and the element of
// the layout expected there ("parsing time ...: cannot parse ... as ..."). An instant that the
// timestamp cannot hold, outside 1677-09-22 to 2262-04-11, is refused.
Result<Timestamp> parseRFC3339(std::string_view value);

}  // namespace vorlan::selfupdate
