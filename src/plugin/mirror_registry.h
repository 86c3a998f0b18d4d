// The marketplace that vorlan offers: a mirror repository on the Git
// hosting service, whose manifest is downloaded as a raw file and adapted
// into a local marketplace for the Codex CLI.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "httpx/client.h"
#include "os/file_system.h"
#include "plugin/marketplace_registry.h"

namespace vorlan::plugin {

inline constexpr std::string_view kDefaultMarketplaceName = "vorlan-openai-curated";
// The time limit of a download whose client sets none.
inline constexpr std::chrono::seconds kCatalogTimeout{120};
// The most a mirror manifest may hold.
inline constexpr std::size_t kMaxCatalogBytes = 8 << 20;

// https://GitHost/vorlan/plugins.git
std::string DefaultMarketplaceSource();

class MirrorRegistry final : public MarketplaceRegistry {
 public:
  std::string Source;       // Git repository URL of the mirror
  std::string Ref;          // fetched when the caller gives none
  std::string Marketplace;  // name the adapter is registered under
  std::string Root;         // adapters are written below it
  std::optional<httpx::Client> HTTP;
  // Replaces the mirror's address when set, for a raw-file server of one's
  // own; redirects must then lead back to the very URL.
  std::string RawBaseURL;
  const os::FileSystem* Files = &os::HostFileSystem();

  Result<MarketplaceCatalog> Catalog(const Context& ctx, const std::string& ref) const override;
  Result<MarketplaceHandle> EnsureMarketplace(const Context& ctx,
                                              const MarketplaceCatalog& catalog) const override;

  // The raw-file URL of the manifest at `ref`.
  Result<std::string> manifestURL(std::string_view ref) const;
};

// The built-in mirror, with adapters below `root` (the Codex home), read
// over `client` or over one with kCatalogTimeout when none is given.
MirrorRegistry NewMirrorRegistry(std::string root, std::optional<httpx::Client> client);

// A redirect back to the requested endpoint: same scheme, host ignoring
// case, path and query, and no user or fragment added.
bool sameMarketplaceEndpoint(const httpx::URL& actual, const httpx::URL& expected);
// The Git host's hand-over of a raw file of the mirror to the raw-content
// host: same path, no user or fragment, and a query of its own.
bool sameGiteeRawRedirect(const httpx::URL& actual, const httpx::URL& expected);

Status validateMirrorRef(std::string_view ref);

}  // namespace vorlan::plugin
