// Updates the Codex CLI through npm, then hands the vorlan executable to the
// self-updater; --self does only the second.
#pragma once

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"

namespace vorlan::app {

Status RunUpdate(const Context& ctx, const UpdateOptions& options, const Dependencies& deps);

}  // namespace vorlan::app
