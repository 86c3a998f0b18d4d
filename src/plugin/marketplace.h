// A marketplace manifest (.agents/plugins/marketplace.json) as read from a
// repository, every plugin checked and turned into an installable preset.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "plugin/plugin_source.h"
#include "plugin/preset.h"

namespace vorlan::plugin {

// One element of "plugins".
struct MarketplaceEntry {
  std::string Name;  // trimmed
  PluginSource Source;
  plugin::Preset Preset;
  // Every member of the entry as read, so that an adapter written from it
  // keeps the members this program does not know; of a name given twice
  // the last one counts, and "name" and "source" are kept under those
  // names whatever their case was.
  std::map<std::string, json::Value> Raw;
};

struct MarketplaceCatalog {
  std::string Name;         // the manifest's own name, trimmed
  std::string DisplayName;  // "interface"."displayName", trimmed
  std::string Source;       // repository URL it came from
  std::string Ref;          // ref it was read at
  std::string Marketplace;  // name it is registered under
  // In manifest order. Callers outside this module go through Presets()
  // and BuildAdapterManifest.
  std::vector<MarketplaceEntry> Entries;

  // The preset of every entry, in manifest order.
  std::vector<plugin::Preset> Presets() const;
};

// Reads `data` and checks the marketplace name, `source` and every plugin:
// unique safe names, a source of some kind, safe paths, refs and URLs. The
// first failure ends the parse.
Result<MarketplaceCatalog> ParseMarketplace(std::string_view data, std::string_view source,
                                            std::string_view ref,
                                            std::string_view marketplace_name);

}  // namespace vorlan::plugin
