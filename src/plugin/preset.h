// An installable Codex plugin as the prompts and the plugin command show it.
#pragma once

#include <string>

namespace vorlan::plugin {

struct Preset {
  std::string ID;           // what the user selects
  std::string DisplayName;  // shown in lists
  std::string Source;       // Git URL of the marketplace that provides it
  std::string Ref;          // ref of that repository
  std::string Marketplace;  // name the marketplace is registered under
  std::string Plugin;       // plugin name inside that marketplace
  friend bool operator==(const Preset&, const Preset&) = default;
};

}  // namespace vorlan::plugin
