// The install workflow: key and model, tools, then the profile and Codex
// writes as one unit that is undone together.
#pragma once

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"

namespace vorlan::app {

Status RunInstall(const Context& ctx, const InstallOptions& options, const Dependencies& deps);

}  // namespace vorlan::app
