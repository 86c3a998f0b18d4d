// Quoted literals as found in profiles and config.toml values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "base/unquote.h"
#include "fuzz/check.h"

using vorlan::fuzz::Check;

// The round trip is checked from both sides, as a literal to be read and as raw bytes to be
// quoted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Values are compared, not spellings, so a literal that Quote would write differently still
  // passes.
  if (const auto value = vorlan::text::Unquote(input)) {
    const auto again = vorlan::text::Unquote(vorlan::text::Quote(*value));
    Check(again && *again == *value, "an unquoted value quotes and reads back as itself");
  }
  const auto back = vorlan::text::Unquote(vorlan::text::Quote(input));
  Check(back && *back == input, "any bytes survive quoting and reading back");
  return 0;
}
