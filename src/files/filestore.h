// Atomic writes with timestamped backups beside the target, backup listing,
// deletion after a backup, restore with a self-backup, and the path guards
// every write passes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/outcome.h"
#include "files/backup_store.h"
#include "files/safe_path.h"
#include "os/file_system.h"

namespace vorlan::files {

class FileStore final : public BackupStore {
 public:
  // Writes through `files`, which must outlive the store (tests hand in one
  // that fails on purpose); `clock`, which must be set, stamps backup names.
  FileStore(const os::FileSystem& files, vorlan::Clock clock)
      : files_(&files), clock_(std::move(clock)) {}

  // Writes `data` to `path` atomically after backing up the current
  // content; returns the backup's path, or "" when `path` did not exist.
  Result<std::string> WriteWithBackup(std::string_view path, std::string_view data,
                                      os::FileMode mode) const;
  Status Write(std::string_view path, std::string_view data, os::FileMode mode) const;
  // Backs up, then deletes, a regular file. The result is meaningful also
  // when the status is an error.
  Outcome<RemovalResult> Remove(std::string_view path) const;

  // Deletes the temporaries that a killed run of the store left beside
  // `target` (they can hold a profile's key). Every write, restore and
  // removal does this first.
  void RemoveStaleTemporaries(std::string_view target) const;

  Result<std::vector<Backup>> ListBackups(std::string_view target) const override;
  Status Restore(std::string_view target, std::string_view backup) const override;
  Result<RestoreState> RestoreWithState(std::string_view target,
                                        std::string_view backup) const override;
  Status RollbackCreated(std::string_view target, const RestoreState& state) const override;

  const os::FileSystem& files() const { return *files_; }

 private:
  // Restores `backup` over `target`; the self-backup taken, "" when the
  // target did not exist.
  Result<std::string> restore(std::string_view target, std::string_view backup) const;

  const os::FileSystem* files_;
  vorlan::Clock clock_;
};

// `candidate` names a backup of `target` (same directory, name pattern).
bool IsManagedBackup(std::string_view target, std::string_view candidate);

}  // namespace vorlan::files
