// The local adapter marketplace: a copy of a mirror's manifest in which
// plugins kept as paths inside the mirror become sub-directory sources of
// the mirror repository, so that the Codex CLI fetches them from there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/file_system.h"
#include "plugin/marketplace.h"
#include "plugin/marketplace_registry.h"

namespace vorlan::plugin {

// Shown by the Codex CLI for every adapter.
inline constexpr std::string_view kAdapterDisplayName = "Vorlan OpenAI Plugins (Gitee mirror)";

// The most an adapter manifest may hold: four times a mirror manifest at
// its cap, far above any real marketplace.
inline constexpr std::size_t kMaxAdapterBytes = 32 << 20;

// The adapter manifest: indented by two blanks, no final line feed, named
// after the catalog's Marketplace, each entry's members sorted; refused
// past kMaxAdapterBytes.
Result<std::string> BuildAdapterManifest(const MarketplaceCatalog& catalog);

// Writes `root`/vorlan-marketplaces/NAME/.agents/plugins/marketplace.json
// (0644, directories 0755) by temporary file and rename, so that an earlier
// adapter stays whole until the new one replaces it.
Result<MarketplaceHandle> writeAdapter(const os::FileSystem& files, std::string_view root,
                                       const MarketplaceCatalog& catalog);

}  // namespace vorlan::plugin
