// The preset listing of "vorlan plugin catalog", as tab-separated lines or
// as one line of JSON for scripts.
#pragma once

#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "plugin/preset.h"

namespace vorlan::app {

// Stops at the first failed write and returns it.
Status printPluginCatalog(bool as_json, Writer& out, const std::vector<plugin::Preset>& presets);

}  // namespace vorlan::app
