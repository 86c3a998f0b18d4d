/*
 * Joins the built-in presets with those in the mirror's catalog, for listing and for lookup by ID.
 * In both, a built-in preset wins over a mirror preset with the same ID, so what is listed is also
 * what gets installed.
 */
#include "app/plugin_presets.h"

#include <algorithm>
#include <string>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::app {

Result<std::vector<plugin::Preset>> availablePluginPresets(
    const Context& ctx, const plugin::MarketplaceRegistry* registry) {
  std::vector<plugin::Preset> presets = plugin::Presets();
  if (registry == nullptr) return presets;
  auto catalog = registry->Catalog(ctx, std::string(kMirrorCatalogRef));
  // An unreachable mirror fails the whole listing; the built-in presets are not returned alone.
  if (!catalog) return Errorf("load domestic plugin marketplace: %w", catalog.error());
  for (plugin::Preset& preset : catalog->Presets()) {
    // Searches the growing list, so an ID repeated within the catalog is also taken once, at its
    // first place.
    const bool known = std::any_of(presets.begin(), presets.end(),
                                   [&](const plugin::Preset& p) { return p.ID == preset.ID; });
    if (!known) presets.push_back(std::move(preset));
  }
  return presets;
}

Result<plugin::Preset> resolvePluginPreset(const Context& ctx, std::string_view id,
                                           const plugin::MarketplaceRegistry* registry) {
  const std::string_view trimmed = text::TrimSpace(id);
  if (auto builtin = plugin::FindPreset(trimmed)) return *std::move(builtin);
  if (registry != nullptr) {
    // Reached only for an ID that is not built in, so installing a built-in preset does not depend
    // on the mirror. The error is passed on without the listing's prefix.
    VORLAN_TRY_ASSIGN(auto catalog, registry->Catalog(ctx, std::string(kMirrorCatalogRef)));
    for (plugin::Preset& preset : catalog.Presets()) {
      if (preset.ID == trimmed) return std::move(preset);
    }
  }
  return Errorf("unknown plugin preset %q", trimmed);
}

}  // namespace vorlan::app
