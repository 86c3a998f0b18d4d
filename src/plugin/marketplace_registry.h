// The role through which the workflows reach a plugin marketplace: read
// its catalog, and register a local adapter of it with the Codex CLI.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "plugin/marketplace.h"

namespace vorlan::plugin {

// A local adapter marketplace written for the Codex CLI.
struct MarketplaceHandle {
  std::string Name;  // the marketplace name, as the catalog registers it
  std::string Path;  // absolute adapter directory, handed to the Codex CLI
  friend bool operator==(const MarketplaceHandle&, const MarketplaceHandle&) = default;
};

class MarketplaceRegistry {
 public:
  virtual ~MarketplaceRegistry() = default;
  // The catalog at `ref`; a blank ref means the registry's own.
  virtual Result<MarketplaceCatalog> Catalog(const Context& ctx, const std::string& ref) const = 0;
  // Writes the adapter for `catalog` and says where it is.
  virtual Result<MarketplaceHandle> EnsureMarketplace(const Context& ctx,
                                                      const MarketplaceCatalog& catalog) const = 0;
};

}  // namespace vorlan::plugin
