// The presets a user may install: the built-in ones first, then those of
// the mirror marketplace.
#pragma once

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "plugin/marketplace_registry.h"
#include "plugin/preset.h"

namespace vorlan::app {

// The ref of the mirror read when nobody names one.
inline constexpr std::string_view kMirrorCatalogRef = "main";

// The built-in presets, then every mirror preset whose ID is new; without
// a registry the built-in ones only.
Result<std::vector<plugin::Preset>> availablePluginPresets(
    const Context& ctx, const plugin::MarketplaceRegistry* registry);

// The preset with the trimmed `id`; a built-in one is found without asking
// the registry.
Result<plugin::Preset> resolvePluginPreset(const Context& ctx, std::string_view id,
                                           const plugin::MarketplaceRegistry* registry);

}  // namespace vorlan::app
