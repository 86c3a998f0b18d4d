// URLs from settings and from Location headers: the input's first line is
// parsed, the rest resolved against it as a redirect target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "httpx/redirect_policy.h"
#include "httpx/url.h"

using vorlan::fuzz::Check;

namespace {

// Whether a piece of `path` between slashes is "." or "..".
bool hasDotSegment(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (piece == "." || piece == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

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
  // The exact-URL policy lets a server send a request back to its own URL,
  // which only the client's redirect limit then ends.
  vorlan::httpx::Request self;
  self.URL = *url;
  if (!url->HasUserInfo() && url->Fragment.empty()) {
    Check(vorlan::httpx::ExactURLPolicy(*url)(self).has_value(),
          "a redirect back to the very URL is allowed");
  }
  if (newline != std::string_view::npos) {
    if (const auto resolved = vorlan::httpx::ResolveReference(*url, input.substr(newline + 1))) {
      const auto reparsed = vorlan::httpx::ParseURL(resolved->Text);
      Check(reparsed.has_value(), "a resolved URL's text parses");
      Check(reparsed->Text == resolved->Text, "a resolved URL's text reads back unchanged");
      // A reference without a path of its own keeps the base's as it is.
      const std::string_view reference = input.substr(newline + 1);
      if (!reference.empty() && reference.front() != '?' && reference.front() != '#') {
        Check(!hasDotSegment(resolved->RawPath), "a resolved reference has no dot segments");
      }
    }
  }
  return 0;
}
