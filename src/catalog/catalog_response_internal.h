// Decoding of the catalog's answer, streamed from the body so that only
// the identifiers worth keeping are held in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace vorlan::catalog {

struct CatalogRows {
  std::size_t Count = 0;         // rows of any kind
  std::vector<std::string> IDs;  // trimmed identifiers that passed the filter, in order
};

struct CatalogResponse {
  CatalogRows Data;    // the member "data"
  CatalogRows Models;  // the member "models"
};

// Reads at most `limit` + 1 bytes of `body` and decodes them as the catalog
// object: member names match ignoring letter case, null counts as absent,
// a row is a string or an object with a string "id". A read error comes
// first, then "model catalog response exceeds size limit", then a decoding
// error, as if the whole body had been read before decoding.
Result<CatalogResponse> ReadCatalogResponse(Reader& body, std::size_t limit,
                                            const std::function<bool(std::string_view)>& keep);

}  // namespace vorlan::catalog
