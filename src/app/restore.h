// Puts the profile and the Codex configuration back from one backup each,
// undoing the Codex restore when the profile cannot follow.
#pragma once

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"

namespace vorlan::app {

Status RunRestore(const Context& ctx, const RestoreOptions& options, const Dependencies& deps);

}  // namespace vorlan::app
