// Puts the profile and the Codex configuration back from one backup each,
// undoing the Codex restore when the profile cannot follow.
#pragma once

#include <string_view>
#include <vector>

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"
#include "files/backup_store.h"

namespace vorlan::app {

Status RunRestore(const Context& ctx, const RestoreOptions& options, const Dependencies& deps);

// Internal steps, public for their tests.
Status validateSelectedBackup(std::string_view target,
                              const std::vector<files::Backup>& available,
                              const files::Backup& selected);
Status rollbackTarget(const files::BackupStore& store, std::string_view target,
                      const std::vector<files::Backup>& before,
                      const files::RestoreState& state);
Status rollbackRestore(const files::BackupStore& store, std::string_view target,
                       const std::vector<files::Backup>& before);

}  // namespace vorlan::app
