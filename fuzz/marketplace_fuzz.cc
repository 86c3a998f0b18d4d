// A mirror's marketplace manifest, as whatever answers in the Git host's
// place may send it, and the adapter written from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "plugin/adapter.h"
#include "plugin/marketplace.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr const char* kSource = "https://git.example/vorlan/plugins.git";
  const auto catalog = vorlan::plugin::ParseMarketplace(text, kSource, "main", "market");
  if (!catalog) return 0;
  Check(!catalog->Entries.empty(), "a catalog has plugins");
  const auto adapter = vorlan::plugin::BuildAdapterManifest(*catalog);
  if (!adapter) return 0;
  Check(!adapter->ends_with("\n"), "the adapter ends without a line feed");
  // Kept values are shallow, so the layout cannot blow a small manifest up.
  Check(adapter->size() <= kGrowth * size + kFixedPart,
        "the adapter is at most a small multiple of the manifest");
  // What the adapter offers is what the catalog offered.
  const auto again = vorlan::plugin::ParseMarketplace(*adapter, kSource, "main", "market");
  Check(again.has_value(), "the adapter reads as a marketplace");
  Check(ids(*again) == ids(*catalog), "the adapter keeps every plugin in order");
  Check(again->Name == "market", "the adapter is named after the registered marketplace");
  return 0;
}
