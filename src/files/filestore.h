// Atomic writes with timestamped backups beside the target, backup listing,
// deletion after a backup, restore with a self-backup, and the path guards
// every write passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/outcome.h"
#include "files/backup_store.h"
#include "os/file_system.h"
#include "files/safe_path.h"

namespace vorlan::files {

struct FileStore final : BackupStore {
  // Stamps backup names; the system clock in local time when empty.
  vorlan::Clock Clock;
  // The file system written to; the host's when empty. Tests put one that
  // fails on purpose here.
  std::shared_ptr<const os::FileSystem> Files;

  // Writes `data` to `path` atomically after backing up the current
  // content; returns the backup's path, or "" when `path` did not exist.
  Result<std::string> WriteWithBackup(std::string_view path, std::string_view data,
                                      os::FileMode mode) const;
  Status Write(std::string_view path, std::string_view data, os::FileMode mode) const;
  // Backs up, then deletes, a regular file. The result is meaningful also
  // when the status is an error.
  Outcome<RemovalResult> Remove(std::string_view path) const;

  Result<std::vector<Backup>> ListBackups(std::string_view target) const override;
  Status Restore(std::string_view target, std::string_view backup) const override;
  Result<RestoreState> RestoreWithState(std::string_view target,
                                        std::string_view backup) const override;
  Status RollbackCreated(std::string_view target, const RestoreState& state) const override;

  // Internal steps, public for their tests.
  Result<std::string> backupPath(std::string_view path) const;
  Result<std::string> restore(std::string_view target, std::string_view backup) const;

  const os::FileSystem& files() const { return Files ? *Files : os::HostFileSystem(); }
};

// `candidate` names a backup of `target` (same directory, name pattern).
bool IsManagedBackup(std::string_view target, std::string_view candidate);
// The sequence number of a backup name, 0 when it has none.
std::int64_t backupSequence(std::string_view path);
// The newest backup in `after` that `before` does not list, "" when there is
// none: what a write between the two listings added.
std::string AddedBackup(const std::vector<Backup>& before, const std::vector<Backup>& after);

}  // namespace vorlan::files
