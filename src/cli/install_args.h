// The arguments of the install and update commands.
#pragma once

#include <span>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace vorlan::cli {

// `args` follow the word "install", or are the whole command line when it
// began with an option. Values are kept exactly as typed.
Result<app::InstallOptions> parseInstallArgs(std::span<const std::string> args);

// Nothing, or exactly "--self".
Result<app::UpdateOptions> parseUpdateArgs(std::span<const std::string> args);

}  // namespace vorlan::cli
