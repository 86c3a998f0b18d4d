// The standard reason phrases of HTTP status codes, for responses that come
// without one (HTTP/2 has none).
#pragma once

#include <string>
#include <string_view>

namespace vorlan::httpx {

// "Unauthorized" for 401; empty for a code without a standard text.
std::string_view StatusText(int code);

// "401 Unauthorized": the code with `reason`, or with the standard text
// when `reason` is empty.
std::string StatusLine(int code, std::string_view reason);

}  // namespace vorlan::httpx
