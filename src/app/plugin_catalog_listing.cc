#include "app/plugin_catalog_listing.h"

#include <string>

#include "base/format.h"
#include "base/text.h"
#include "json/value.h"
#include "json/writer.h"

namespace vorlan::app {
namespace {

// The entry's own source is left out: scripts install by ID.
json::Value presetJSON(const plugin::Preset& preset) {
  // Scripts read these key names, so changing one changes the output format.
  return json::Value::Object({
      {"ID", json::Value::String(preset.ID)},
      {"DisplayName", json::Value::String(preset.DisplayName)},
      {"Source", json::Value::String(preset.Source)},
      {"Ref", json::Value::String(preset.Ref)},
      {"Marketplace", json::Value::String(preset.Marketplace)},
      {"Plugin", json::Value::String(preset.Plugin)},
  });
}

}  // namespace

Status printPluginCatalog(bool as_json, Writer& out, const std::vector<plugin::Preset>& presets) {
  if (as_json) {
    std::vector<json::Value> elements;
    for (const plugin::Preset& preset : presets) elements.push_back(presetJSON(preset));
    const std::string line =
        json::Write(json::Value::Array(std::move(elements)), json::Layout::kCompact) + "\n";
    if (auto written = out.Write(line); !written) {
      return Errorf("encode plugin catalog: %w", written.error());
    }
    return Ok();
  }
  // The mirror's names may hold what a terminal would act on; the tabs
  // between the fields stay.
  for (const plugin::Preset& preset : presets) {
    const auto shown = [](const std::string& field) { return text::EscapeControls(field); };
    VORLAN_TRY(out.Write(Sprintf("%s\t%s\t%s\t%s\t%s@%s\n", shown(preset.ID),
                                 shown(preset.DisplayName), shown(preset.Source), shown(preset.Ref),
                                 shown(preset.Plugin), shown(preset.Marketplace))));
  }
  return Ok();
}

}  // namespace vorlan::app
