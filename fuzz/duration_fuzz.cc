// Duration text, as read from the command line and status files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/duration.h"
#include "fuzz/check.h"

using vorlan::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto duration = vorlan::ParseDuration(text);
  if (!duration) return 0;
  const auto again = vorlan::ParseDuration(vorlan::FormatDuration(*duration));
  Check(again && *again == *duration, "a duration read is written so that it reads back the same");
  return 0;
}
