// Duration text: a sequence of decimal numbers, each with an optional
// fraction and a unit ("h", "m", "s", "ms", "µs"/"us", "ns"), as in
// "15s", "1m30s", "1.5s", "100ms", "2h0m0s".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan {

using Duration = std::chrono::nanoseconds;

std::string FormatDuration(Duration duration);

// Fails on malformed text with `time: invalid duration "..."`, or with
// `time: missing unit in duration "..."`, `time: unknown unit ... in
// duration "..."` where only the unit is wrong (the text quoted as
// TimeQuote in duration.cc does).
Result<Duration> ParseDuration(std::string_view text);

}  // namespace vorlan
