// The steps of the restore workflow that its tests reach directly.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "files/backup_store.h"

namespace vorlan::app {

Status validateSelectedBackup(std::string_view target, const std::vector<files::Backup>& available,
                              const files::Backup& selected);
Status rollbackTarget(const files::BackupStore& store, std::string_view target,
                      const std::vector<files::Backup>& before, const files::RestoreState& state);
Status rollbackRestore(const files::BackupStore& store, std::string_view target,
                       const std::vector<files::Backup>& before);

}  // namespace vorlan::app
