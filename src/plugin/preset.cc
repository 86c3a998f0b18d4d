/*
 * Builds the table of built-in presets anew on each call and looks one up by exact ID.
 */
#include "plugin/preset.h"

#include "vorlan/build_settings.h"

namespace vorlan::plugin {

std::vector<Preset> Presets() {
  return {
      Preset{
          .ID = "superpowers",
          .DisplayName = "Superpowers",
          .Source = std::string("https://") + settings::kGitHost + "/vorlan/superpowers",
          .Ref = "v7.0.1",
          .Marketplace = "superpowers-dev",
          .Plugin = "superpowers",
      },
  };
}

std::optional<Preset> FindPreset(std::string_view id) {
  for (Preset& preset : Presets()) {
    // The vector is a temporary that lives until the loop ends, so the match can be moved out.
    if (preset.ID == id) return std::move(preset);
  }
  return std::nullopt;
}

}  // namespace vorlan::plugin
