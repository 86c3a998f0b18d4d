// The grammar of `vorlan plugin ...`: command words, operands and five
// long flags. Only the shape of the line is checked here; names, sources
// and refs are checked by the plugin command.
#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vorlan::cli {

// `args` follow the word "plugin".
Result<app::PluginOptions> parsePluginArgs(std::span<const std::string> args);

}  // namespace vorlan::cli
