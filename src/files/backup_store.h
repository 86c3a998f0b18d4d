// The records of the backup-keeping store and the role the workflows see
// it through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace vorlan::files {

// One backup file beside its target.
struct Backup {
  std::string Path;
  ZonedTime CreatedAt;
  friend bool operator==(const Backup&, const Backup&) = default;
};

// The outcome of deleting a file or removing a managed block.
struct RemovalResult {
  std::string Path;
  bool Changed = false;
  bool Removed = false;
  std::string BackupPath;
  friend bool operator==(const RemovalResult&, const RemovalResult&) = default;
};

// What a restore did, so that it can be undone.
struct RestoreState {
  bool Created = false;
  std::string BackupPath;
  std::string RestoredBackupPath;
  friend bool operator==(const RestoreState&, const RestoreState&) = default;
};

// The newest backup in `after` that `before` does not list, "" when there is
// none: what a write between the two listings added.
std::string AddedBackup(const std::vector<Backup>& before, const std::vector<Backup>& after);

class BackupStore {
 public:
  virtual ~BackupStore() = default;
  virtual Result<std::vector<Backup>> ListBackups(std::string_view target) const = 0;
  virtual Status Restore(std::string_view target, std::string_view backup) const = 0;
  virtual Result<RestoreState> RestoreWithState(std::string_view target,
                                                std::string_view backup) const = 0;
  virtual Status RollbackCreated(std::string_view target, const RestoreState& state) const = 0;
};

}  // namespace vorlan::files
