// Takes both managed parts out again, putting the profile back when the
// Codex step fails.
#pragma once

#include <string_view>

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "files/backup_store.h"

namespace vorlan::app {

Status RunUninstall(const Context& ctx, const UninstallOptions& options, const Dependencies& deps);

// Internal steps, public for their tests.

// Always an error: `operation_err` with what became of the profile.
Error compensateUninstallProfile(const Dependencies& deps, const files::RemovalResult& profile,
                                 const Error& operation_err);
void printRemoval(Writer& out, std::string_view label, const files::RemovalResult& result);

}  // namespace vorlan::app
