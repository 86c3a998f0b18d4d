#include "httpx/curl_library.h"

namespace vorlan::httpx {

// The soname of libcurl's current ABI.
const char* const kCurlLibraryName = "libcurl.so.4";

}  // namespace vorlan::httpx
