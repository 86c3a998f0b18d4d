// The Mirap API's model list, as the sandbox serves it.
#pragma once

#include <string>
#include <vector>

#include <httplib.h>

#include "tools/sandbox/api_access.h"

namespace vorlan::sandbox {

struct CatalogService {
  APIAccess Access;
  std::vector<std::string> Models;  // listed in this order
};

// GET /v1/models for the accepted key: the OpenAI-style list in `data`,
// which vorlan reads, and the same models in `models` with the metadata
// the Codex CLI reads from its model_catalog_url. 401 for any other or no
// key.
void RegisterCatalogService(httplib::Server& routes, CatalogService service);

}  // namespace vorlan::sandbox
