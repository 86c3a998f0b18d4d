// Which plugins an install adds or removes once the configuration is
// written: from --plugin, or from the installer's questions.
#pragma once

#include <string>
#include <vector>

#include "app/dependencies.h"
#include "app/options.h"
#include "app/runtime.h"
#include "base/context.h"
#include "base/error.h"
#include "plugin/marketplace_registry.h"
#include "plugin/preset.h"
#include "ui/prompter.h"

namespace vorlan::app {

// At most one of the two lists is filled.
struct PluginPlan {
  std::vector<std::string> Installs;  // preset IDs
  std::vector<std::string> Removals;  // installed plugin IDs
  friend bool operator==(const PluginPlan&, const PluginPlan&) = default;
};

// Removal is offered only to the installer started with an empty command
// line, and only when the Codex CLI has plugins installed.
Result<PluginPlan> resolveInstallPluginPlan(const Context& ctx, const InstallOptions& options,
                                            bool interactive, const Dependencies& deps);

// resolvePluginIDs, falling back to the built-in presets with a notice
// when the mirror cannot be read for the interactive choice.
Result<std::vector<std::string>> resolveInstallPluginIDs(const Context& ctx,
                                                         const InstallOptions& options,
                                                         bool interactive,
                                                         const Dependencies& deps);

// The checked --plugin IDs, trimmed; else the interactive choice; else none.
Result<std::vector<std::string>> resolvePluginIDs(const Context& ctx, const InstallOptions& options,
                                                  bool interactive, ui::Prompter* prompt,
                                                  const plugin::MarketplaceRegistry* registry);

// Installed plugins as the selection screen shows presets.
std::vector<plugin::Preset> installedPluginPresets(const std::vector<InstalledPlugin>& installed);

}  // namespace vorlan::app
