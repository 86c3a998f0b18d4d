// The Codex CLI argument list of each plugin action, built from checked
// values only, so that nothing the user typed reaches the CLI unchecked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "base/error.h"
#include "plugin/preset.h"

namespace vorlan::app {

// The action's command words joined by a dash: "install-preset",
// "marketplace-add", ...
std::string_view pluginCommandName(PluginCommand action);

// `value` trimmed; `label` names it in the message when it is empty or
// holds a control character.
Result<std::string> validatePluginName(std::string_view value, std::string_view label);

// The arguments after the program name; "install-preset" needs `preset`.
Result<std::vector<std::string>> pluginArgs(const std::optional<plugin::Preset>& preset,
                                            const PluginOptions& options);

}  // namespace vorlan::app
