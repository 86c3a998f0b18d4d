// The model catalog's answer, as whatever answers in the service's place
// may send it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/io.h"
#include "catalog/catalog_response_internal.h"
#include "fuzz/check.h"

using vorlan::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  // A limit below the size too, so that the over-limit path is taken.
  for (const std::size_t limit : {std::size_t{4} << 20, size, size / 2}) {
    vorlan::StringReader reader(body);
    const auto response = vorlan::catalog::ReadCatalogResponse(
        reader, limit, [](std::string_view id) { return id.size() % 2 == 0; });
    if (!response) continue;
    Check(size <= limit, "a body over the limit is never decoded");
    Check(response->Data.IDs.size() <= response->Data.Count &&
              response->Models.IDs.size() <= response->Models.Count,
          "no more identifiers kept than rows read");
  }
  return 0;
}
