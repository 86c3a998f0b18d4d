// An installable Codex plugin as the prompts and the plugin command show
// it, and the built-in table used when no mirror catalog is consulted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/plugin_source.h"

namespace vorlan::plugin {

struct Preset {
  std::string ID{};           // what the user selects
  std::string DisplayName{};  // shown in lists
  std::string Source{};       // Git URL of the marketplace that provides it
  std::string Ref{};          // ref of that repository
  std::string Marketplace{};  // name the marketplace is registered under
  std::string Plugin{};       // plugin name inside that marketplace
  // The plugin's own source in its marketplace; empty for built-in presets.
  PluginSource EntrySource{};
  friend bool operator==(const Preset&, const Preset&) = default;
};

// A fresh copy of the built-in presets, which callers may extend.
std::vector<Preset> Presets();

// The first built-in preset whose ID is exactly `id`.
std::optional<Preset> FindPreset(std::string_view id);

}  // namespace vorlan::plugin
