/*
 * Replaces a target with the bytes of one of its backups and can undo a restore that created the
 * target. Both public restore methods go through restoreBackup, which validates the paths and file
 * types, backs up an existing target and only then swaps in the new content. RestoreWithState also
 * records what happened, and RollbackCreated relies on that record before it deletes anything.
 */
#include "base/format.h"
#include "base/paths.h"
#include "files/atomic_replace.h"
#include "files/filestore.h"
#include "files/filestore_internal.h"
#include "files/temp_files.h"

namespace vorlan::files {

Result<std::string> FileStore::restoreBackup(std::string_view target_in,
                                             std::string_view backup_in) const {
  const os::FileSystem& fs = files();
  const std::string target = paths::Clean(target_in);
  const std::string backup = paths::Clean(backup_in);
  // This comes before the directory step below, which can create directories, so a refused pair of
  // paths leaves the disk untouched.
  if (!IsManagedBackup(target, backup)) {
    return Errorf("invalid backup path %q for target %q", backup, target);
  }
  VORLAN_TRY(ensureSafeTargetDirectory(fs, target));
  VORLAN_TRY(RejectSymlinkTarget(fs, target));
  RemoveStaleTemporaries(target);

  // Lstat does not follow links, so a link is refused even when it leads to a regular file.
  VORLAN_TRY_ASSIGN(const os::FileInfo backup_info, fs.Lstat(backup));
  if (backup_info.Type != os::FileType::kRegular) {
    return Errorf("backup is not a regular file: %s", backup);
  }
  VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> existing, os::LstatIfExists(fs, target));
  // Stays empty when there was no target to save.
  std::string self_backup;
  if (existing) {
    if (existing->Type != os::FileType::kRegular) {
      return os::NotRegularFileError(target);
    }
    VORLAN_TRY_ASSIGN(self_backup, backupPath(fs, target, clock_()));
  }

  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> source, fs.OpenForReading(backup));
  // The self-backup stays on failure: it is an ordinary backup of the target.
  VORLAN_TRY(ReplaceAtomically(fs, target, kRestoreTempPrefix, 0600,
                               [&](os::File& file) { return os::CopyContent(*source, file); }));
  return self_backup;
}

Status FileStore::Restore(std::string_view target, std::string_view backup) const {
  VORLAN_TRY(restoreBackup(target, backup));
  return Ok();
}

Result<RestoreState> FileStore::RestoreWithState(std::string_view target,
                                                 std::string_view backup) const {
  // Existence has to be read first, because after a successful restore the target is always there.
  VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> existing, os::LstatIfExists(files(), target));
  RestoreState state;
  state.Created = !existing;
  VORLAN_TRY_ASSIGN(state.BackupPath, restoreBackup(target, backup));
  state.RestoredBackupPath = paths::Clean(backup);
  return state;
}

Status FileStore::RollbackCreated(std::string_view target, const RestoreState& state) const {
  const os::FileSystem& fs = files();
  if (!state.Created) return Errorf("restore did not create target: %s", target);
  VORLAN_TRY_ASSIGN(const os::FileInfo info, fs.Lstat(target));
  if (info.Type != os::FileType::kRegular) {
    return Errorf("created target is not a regular file: %s", target);
  }
  // The restored backup is the reference for the comparison; the self-backup path stands in only
  // when a state lacks it.
  const std::string& source =
      state.RestoredBackupPath.empty() ? state.BackupPath : state.RestoredBackupPath;
  VORLAN_TRY_ASSIGN(const std::string restored, os::ReadFile(fs, source));
  VORLAN_TRY_ASSIGN(const std::string current, os::ReadFile(fs, target));
  // Deleting is allowed only while the target still holds exactly the restored bytes, so later
  // edits survive.
  if (restored != current) return Errorf("created target changed before rollback: %s", target);
  return fs.Remove(target);
}

}  // namespace vorlan::files
