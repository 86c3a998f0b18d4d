// Duration text as Go writes and reads it: "15s", "1m30s", "1.5s",
// "100ms", "2h0m0s", "µs"/"us", "ns".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan {

using Duration = std::chrono::nanoseconds;

std::string FormatDuration(Duration duration);

// Fails with `time: invalid duration "..."` (and the other messages of
// Go's time.ParseDuration) on malformed text.
Result<Duration> ParseDuration(std::string_view text);

}  // namespace vorlan
