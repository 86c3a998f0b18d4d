#include "plugin/marketplace.h"

#include <set>
#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "json/reader.h"
#include "plugin/checks.h"

namespace vorlan::plugin {
namespace {

// The manifest before any check: what the reader alone can refuse.
struct RawMarketplace {
  std::string Name;
  std::string DisplayName;
  std::vector<MarketplaceEntry> Entries;  // Name untrimmed, Preset unset
};

// Far deeper than any real plugin entry, and shallow enough that laying a
// kept value out anew, two blanks a level, cannot make the adapter more
// than a small multiple of the manifest.
constexpr std::size_t kMaxKeptDepth = 16;

// Whether `value` holds arrays and objects at most `levels` deep.
bool nestsWithin(const json::Value& value, std::size_t levels) {
  if (!value.IsArray() && !value.IsObject()) return true;
  if (levels == 0) return false;
  for (const json::Value& element : value.Elements()) {
    if (!nestsWithin(element, levels - 1)) return false;
  }
  for (const json::Member& member : value.Members()) {
    if (!nestsWithin(member.Value, levels - 1)) return false;
  }
  return true;
}

// "name" and "source" are read whatever their case, the last one given
// winning, and kept under their own names, so that no variant of them
// reaches the adapter past the checks.
std::string decodedName(const std::string& member) {
  for (std::string_view field : {"name", "source"}) {
    if (text::EqualFold(member, field)) return std::string(field);
  }
  return member;
}

// A string member, where null counts as absent.
Status readString(const json::Value* value, std::string& out, std::string_view what) {
  if (value == nullptr || value->IsNull()) return Ok();
  if (!value->IsString()) return Errorf("plugin marketplace %s is not a string", what);
  out = *value->AsString();
  return Ok();
}

Result<MarketplaceEntry> readEntry(const json::Value& value, std::size_t number) {
  if (!value.IsObject()) {
    return Errorf("plugin marketplace entry %d is not a JSON object", number);
  }
  MarketplaceEntry entry;
  for (const json::Member& member : value.Members()) {
    if (!nestsWithin(member.Value, kMaxKeptDepth)) {
      return Errorf("plugin marketplace entry %d member %q nests deeper than %d levels", number,
                    member.Name, kMaxKeptDepth);
    }
    entry.Raw[decodedName(member.Name)] = member.Value;
  }

  const auto name = entry.Raw.find("name");
  if (name == entry.Raw.end()) return Errorf("plugin marketplace entry %d has no name", number);
  VORLAN_TRY(readString(&name->second, entry.Name, Sprintf("entry %d name", number)));
  if (const auto source = entry.Raw.find("source"); source != entry.Raw.end()) {
    Result<PluginSource> read = ReadPluginSource(source->second);
    if (!read) return Errorf("plugin marketplace entry %d: %w", number, read.error());
    entry.Source = std::move(*read);
  }
  return entry;
}

Result<RawMarketplace> readMarketplace(std::string_view data) {
  VORLAN_TRY_ASSIGN(const json::Value document, json::Read(data));
  RawMarketplace manifest;
  if (document.IsNull()) return manifest;
  if (!document.IsObject()) return Error("plugin marketplace is not a JSON object");

  VORLAN_TRY(readString(document.Find("name"), manifest.Name, "name"));
  if (const json::Value* face = document.Find("interface"); face != nullptr && !face->IsNull()) {
    if (!face->IsObject()) return Error("plugin marketplace interface is not a JSON object");
    VORLAN_TRY(
        readString(face->Find("displayName"), manifest.DisplayName, "interface display name"));
  }
  const json::Value* plugins = document.Find("plugins");
  if (plugins == nullptr || plugins->IsNull()) return manifest;
  if (!plugins->IsArray()) return Error("plugin marketplace plugins is not a JSON array");
  for (const json::Value& element : plugins->Elements()) {
    VORLAN_TRY_ASSIGN(MarketplaceEntry entry, readEntry(element, manifest.Entries.size() + 1));
    manifest.Entries.push_back(std::move(entry));
  }
  return manifest;
}

}  // namespace

std::vector<Preset> MarketplaceCatalog::Presets() const {
  std::vector<plugin::Preset> presets;
  presets.reserve(Entries.size());
  for (const MarketplaceEntry& entry : Entries) presets.push_back(entry.Preset);
  return presets;
}

Result<MarketplaceCatalog> ParseMarketplace(std::string_view data, std::string_view source,
                                            std::string_view ref,
                                            std::string_view marketplace_name) {
  VORLAN_TRY_ASSIGN(RawMarketplace manifest, readMarketplace(data));
  VORLAN_TRY(validateMarketplaceName(marketplace_name));
  if (text::TrimSpace(source).empty()) return Error("plugin marketplace source is empty");
  if (manifest.Entries.empty()) return Error("plugin marketplace has no plugins");

  std::set<std::string, std::less<>> seen;
  for (MarketplaceEntry& entry : manifest.Entries) {
    entry.Name = std::string(text::TrimSpace(entry.Name));
    VORLAN_TRY(validateMarketplaceName(entry.Name));
    if (!seen.insert(entry.Name).second) {
      return Errorf("plugin marketplace contains duplicate plugin %q", entry.Name);
    }
    if (entry.Source.Kind.empty()) return Errorf("plugin %q has no source", entry.Name);
    if (Status safe = validatePluginSource(entry.Source); !safe) {
      return Errorf("plugin %q has an unsafe source: %w", entry.Name, safe.error());
    }
    entry.Preset = plugin::Preset{
        .ID = entry.Name,
        .DisplayName = entry.Name,
        .Source = std::string(source),
        .Ref = std::string(ref),
        .Marketplace = std::string(marketplace_name),
        .Plugin = entry.Name,
        .EntrySource = entry.Source,
    };
  }

  MarketplaceCatalog catalog;
  catalog.Name = std::string(text::TrimSpace(manifest.Name));
  catalog.DisplayName = std::string(text::TrimSpace(manifest.DisplayName));
  catalog.Source = std::string(source);
  catalog.Ref = std::string(ref);
  catalog.Marketplace = std::string(marketplace_name);
  catalog.Entries = std::move(manifest.Entries);
  return catalog;
}

}  // namespace vorlan::plugin
