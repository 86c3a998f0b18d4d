// The plugin command: the preset listing, preset installs, and plugin and
// marketplace commands passed through to the Codex CLI, with the built-in
// mirror swapped for its local adapter on the way.
#pragma once

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"

namespace vorlan::app {

Status RunPlugin(const Context& ctx, const PluginOptions& options, const Dependencies& deps);

}  // namespace vorlan::app
