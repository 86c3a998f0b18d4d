// A mirror's marketplace manifest, as whatever answers in the Git host's
// place may send it, and the adapter written from it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "fuzz/check.h"
#include "json/reader.h"
#include "json/writer.h"
#include "plugin/adapter.h"
#include "plugin/marketplace.h"

namespace json = vorlan::json;
using vorlan::fuzz::Check;
using vorlan::plugin::MarketplaceCatalog;

namespace {

// Two blanks a level at most 16 levels inside an entry, and the source
// each entry gets in the adapter; the name and interface come on top.
constexpr std::size_t kGrowth = 24;
constexpr std::size_t kFixedPart = 512;

std::vector<std::string> ids(const MarketplaceCatalog& catalog) {
  std::vector<std::string> out;
  for (const auto& preset : catalog.Presets()) out.push_back(preset.ID);
  return out;
}

// Whether every member of `object` whose name matches one of `fields`
// regardless of case is that field, written exactly so, and once: the
// Codex CLI reads names as written, and only those values were checked.
bool fieldsWrittenOnce(const json::Value& object, std::initializer_list<std::string_view> fields) {
  for (const std::string_view field : fields) {
    std::size_t matching = 0;
    for (const json::Member& member : object.Members()) {
      if (!vorlan::text::EqualFold(member.Name, field)) continue;
      if (member.Name != field) return false;
      ++matching;
    }
    if (matching > 1) return false;
  }
  return true;
}

// Whether `object` has the member `name` (exactly so) with the meaning of
// `value`: numbers keep their text, strings their characters.
bool sameMeaning(const json::Value& object, const std::string& name, const json::Value& value) {
  for (const json::Member& member : object.Members()) {
    if (member.Name == name) {
      return json::Write(member.Value, json::Layout::kCompact) ==
             json::Write(value, json::Layout::kCompact);
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr const char* kSource = "https://git.example/vorlan/plugins.git";
  const auto catalog = vorlan::plugin::ParseMarketplace(text, kSource, "main", "market");
  if (!catalog) return 0;
  Check(!catalog->Entries.empty(), "a catalog has plugins");
  for (const auto& preset : catalog->Presets()) {
    // Plugin names reach the Codex CLI as arguments.
    Check(!preset.Plugin.starts_with('-'), "no plugin name reads as an option");
  }
  const auto adapter = vorlan::plugin::BuildAdapterManifest(*catalog);
  if (!adapter) return 0;
  Check(!adapter->ends_with("\n"), "the adapter ends without a line feed");
  // Kept values are shallow, so the layout cannot blow a small manifest up.
  Check(adapter->size() <= kGrowth * size + kFixedPart,
        "the adapter is at most a small multiple of the manifest");
  const auto written = json::Read(*adapter);
  Check(written.has_value(), "the adapter is JSON");
  const auto plugins = written->Find("plugins")->Elements();
  Check(plugins.size() == catalog->Entries.size(), "the adapter has a plugin per entry");
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    Check(
        fieldsWrittenOnce(plugins[i], {"name", "source"}) &&
            fieldsWrittenOnce(*plugins[i].Find("source"), {"source", "url", "path", "ref", "sha"}),
        "no variant of a checked member reaches the adapter");
    for (const auto& [name, value] : catalog->Entries[i].Raw) {
      if (name == "name" || name == "source") continue;
      Check(sameMeaning(plugins[i], name, value), "a raw member keeps its meaning in the adapter");
    }
  }
  // What the adapter offers is what the catalog offered.
  const auto again = vorlan::plugin::ParseMarketplace(*adapter, kSource, "main", "market");
  Check(again.has_value(), "the adapter reads as a marketplace");
  Check(ids(*again) == ids(*catalog), "the adapter keeps every plugin in order");
  Check(again->Name == "market", "the adapter is named after the registered marketplace");
  return 0;
}
