// Takes both managed parts out again, putting the profile back when the
// Codex step fails.
#pragma once

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"

namespace vorlan::app {

Status RunUninstall(const Context& ctx, const UninstallOptions& options, const Dependencies& deps);

}  // namespace vorlan::app
