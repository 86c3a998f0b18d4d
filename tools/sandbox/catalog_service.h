// The Mirap API's model list, as the sandbox serves it.
#pragma once

#include <string>
#include <vector>

#include <httplib.h>

namespace vorlan::sandbox {

struct CatalogService {
  std::string Key;                  // accepted as "Authorization: Bearer KEY"
  std::vector<std::string> Models;  // listed in this order
};

// GET /v1/models: the OpenAI-style list for the accepted key, 401 for any
// other or no key.
void RegisterCatalogService(httplib::Server& routes, CatalogService service);

}  // namespace vorlan::sandbox
