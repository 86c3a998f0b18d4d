// The rules for typed answers to the numbered lists, kept apart from the
// terminal so that they can be checked on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "plugin/preset.h"
#include "ui/prompter.h"

namespace vorlan::ui {

// The choices of the plugin-action question, in the order they are shown.
inline constexpr const char* kPluginActionOptions[] = {"跳过", "安装插件", "卸载插件"};

// The action at a zero-based position of kPluginActionOptions.
PluginAction pluginActionAt(std::size_t index);

// Empty picks the first model; a number picks by 1-based position; anything
// else is taken as a model ID typed by the user.
Result<std::string> ParseModelSelection(std::string_view answer,
                                        const std::vector<std::string>& models);

// Comma-separated 1-based numbers; the IDs in the order typed. Empty skips.
Result<std::vector<std::string>> ParsePluginSelection(std::string_view answer,
                                                      const std::vector<plugin::Preset>& presets);

// Empty or "1" skips, "2" installs, "3" uninstalls.
Result<PluginAction> ParsePluginActionSelection(std::string_view answer);

// "Superpowers (superpowers) [v7.0.1 @ superpowers-dev]".
std::string pluginOptionLabel(const plugin::Preset& preset);

}  // namespace vorlan::ui
