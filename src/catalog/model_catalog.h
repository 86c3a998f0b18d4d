// The role the workflows see the Mirap model catalog through.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vorlan::catalog {

class ModelCatalog {
 public:
  virtual ~ModelCatalog() = default;
  // The model IDs usable with that key, in response order, each once.
  virtual Result<std::vector<std::string>> Models(const Context& ctx,
                                                  const std::string& api_key) const = 0;
};

}  // namespace vorlan::catalog
