// URLs from settings and from Location headers: the input's first line is
// parsed, the rest resolved against it as a redirect target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "httpx/url.h"

using vorlan::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view text = input.substr(0, newline);
  const auto url = vorlan::httpx::ParseURL(text);
  if (!url) return 0;
  const auto again = vorlan::httpx::ParseURL(url->Text);
  Check(again.has_value(), "a parsed URL's own text parses again");
  Check(again->Text == url->Text && again->Path == url->Path,
        "a parsed URL's own text reads back unchanged");
  if (newline != std::string_view::npos) {
    if (const auto resolved = vorlan::httpx::ResolveReference(*url, input.substr(newline + 1))) {
      const auto reparsed = vorlan::httpx::ParseURL(resolved->Text);
      Check(reparsed.has_value(), "a resolved URL's text parses");
      Check(reparsed->Text == resolved->Text, "a resolved URL's text reads back unchanged");
    }
  }
  return 0;
}
