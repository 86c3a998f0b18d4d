/*
 * Writes and removals follow one course: clean the path, clear stale temporaries, look at the
 * target, copy it to a backup, and only then change it. The backup exists under its final name
 * before the target is touched, so at each moment the old bytes can be found under one name or the
 * other. Scoped removals undo the unfinished steps on an early return until they are released.
 */
#include "files/filestore.h"

#include <memory>
#include <optional>

#include "base/format.h"
#include "base/paths.h"
#include "files/atomic_replace.h"
#include "files/backup_name.h"
#include "files/filestore_internal.h"
#include "files/temp_files.h"

namespace vorlan::files {
namespace {

// A flushed copy of `source` in a temporary file beside `path`; its name.
Result<std::string> copyToTemp(const os::FileSystem& files, os::File& source,
                               std::string_view path) {
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> copy,
                    files.CreateTemp(paths::Dir(path), kTempPrefix));
  os::ScopedRemoval copy_name(files, copy->Name());
  Status copied = os::CopyContent(source, *copy);
  if (copied) copied = copy->Sync();
  // Closed even when the copy failed; the copy's error comes first when both fail.
  Status closed = copy->Close();
  if (!copied) return copied.error();
  if (!closed) return closed.error();
  // From here the caller owns the temporary name and has to remove or rename it.
  copy_name.Release();
  return copy->Name();
}

}  // namespace

Result<std::string> backupPath(const os::FileSystem& files, std::string_view path,
                               const ZonedTime& now) {
  const std::string prefix = std::string(path) + std::string(kBackupMarker) + backupStamp(now);
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> source, files.OpenForReading(path));
  // The copy is made under a temporary name and only then given the backup
  // name, so that an interrupted copy never looks like a complete backup.
  VORLAN_TRY_ASSIGN(const std::string copy, copyToTemp(files, *source, path));
  os::ScopedRemoval copy_name(files, copy);
  // The rename itself refuses a taken name, so no separate check can go out of date and no backup
  // is overwritten. Names are tried as the plain stamp, then \"-1\", \"-2\" and so on; any error
  // but kExists ends the loop.
  for (std::int64_t i = 0;; ++i) {
    const std::string candidate = i == 0 ? prefix : Sprintf("%s-%d", prefix, i);
    Status published = files.RenameNoReplace(copy, candidate);
    if (published) {
      copy_name.Release();
      return candidate;
    }
    if (!Is(published.error(), ErrorCode::kExists)) return published.error();
  }
}

Result<std::string> FileStore::WriteWithBackup(std::string_view path_in, std::string_view data,
                                               os::FileMode mode) const {
  const os::FileSystem& fs = files();
  const std::string path = paths::Clean(path_in);
  // Both guards come before the first change to the target or its backups, so a refused path gets
  // neither.
  VORLAN_TRY(ensureSafeTargetDirectory(fs, path));
  VORLAN_TRY(RejectSymlinkTarget(fs, path));
  RemoveStaleTemporaries(path);
  VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> existing, os::LstatIfExists(fs, path));
  std::string backup;
  if (existing) {
    VORLAN_TRY_ASSIGN(backup, backupPath(fs, path, clock_()));
  }
  // A failed replacement leaves the target as it was, which makes the new backup redundant: it is
  // removed unless the release below is reached.
  std::optional<os::ScopedRemoval> uncommitted_backup;
  if (!backup.empty()) uncommitted_backup.emplace(fs, backup);
  VORLAN_TRY(ReplaceAtomically(fs, path, kTempPrefix, mode,
                               [&](os::File& file) { return file.Write(data); }));
  if (uncommitted_backup) uncommitted_backup->Release();
  return backup;
}

Status FileStore::Write(std::string_view path, std::string_view data, os::FileMode mode) const {
  VORLAN_TRY(WriteWithBackup(path, data, mode));
  return Ok();
}

void FileStore::RemoveStaleTemporaries(std::string_view target) const {
  RemoveStoreTemporaries(files(), paths::Dir(paths::Clean(target)), Now().Instant);
}

Outcome<RemovalResult> FileStore::Remove(std::string_view path_in) const {
  const os::FileSystem& fs = files();
  RemovalResult result;
  result.Path = paths::Clean(path_in);
  RemoveStaleTemporaries(result.Path);
  Result<std::optional<os::FileInfo>> info = os::LstatIfExists(fs, result.Path);
  if (!info) return {result, info.error()};
  // Nothing to delete is a success with Changed left false.
  if (!*info) return {result, Ok()};
  if ((*info)->Type != os::FileType::kRegular) {
    return {result, os::NotRegularFileError(result.Path)};
  }
  Result<std::string> backup = backupPath(fs, result.Path, clock_());
  if (!backup) return {result, backup.error()};
  // The backup stays when the deletion fails, but the result does not name it: the fields are set
  // only after the file is gone.
  if (Status removed = fs.Remove(result.Path); !removed) return {result, removed};
  result.Changed = true;
  result.Removed = true;
  result.BackupPath = *backup;
  return {result, Ok()};
}

}  // namespace vorlan::files
