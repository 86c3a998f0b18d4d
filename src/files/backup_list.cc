/*
 * Finds the backups of a target by name and orders them newest first. A name has to pass both the
 * target's prefix and the general backup pattern; ListBackups then drops what is not a regular
 * file and dates the rest by their stamp. IsManagedBackup applies the same name test to a single
 * path, and AddedBackup compares two listings.
 */
#include <algorithm>

#include "base/format.h"
#include "base/paths.h"
#include "files/backup_name.h"
#include "files/filestore.h"

namespace vorlan::files {
namespace {

// A backup name of the file called `target_base`.
bool isBackupNameOf(std::string_view target_base, std::string_view name) {
  return name.starts_with(std::string(target_base) + std::string(kBackupMarker)) &&
         matchBackupName(name).has_value();
}

}  // namespace

bool IsManagedBackup(std::string_view target, std::string_view candidate) {
  const std::string clean_target = paths::Clean(target);
  const std::string clean_candidate = paths::Clean(candidate);
  return paths::Dir(clean_target) == paths::Dir(clean_candidate) &&
         isBackupNameOf(paths::Base(clean_target), paths::Base(clean_candidate));
}

// Only paths are compared, and the first unlisted one is returned. It is the newest only if
// `after` is sorted as ListBackups sorts it.
std::string AddedBackup(const std::vector<Backup>& before, const std::vector<Backup>& after) {
  for (const Backup& backup : after) {
    const bool listed_before = std::any_of(
        before.begin(), before.end(), [&](const Backup& old) { return old.Path == backup.Path; });
    if (!listed_before) return backup.Path;
  }
  return "";
}

Result<std::vector<Backup>> FileStore::ListBackups(std::string_view target) const {
  const os::FileSystem& fs = files();
  VORLAN_TRY_ASSIGN(const std::optional<os::FileInfo> info, os::LstatIfExists(fs, target));
  // A missing target passes: its backups outlive it and can still be listed.
  if (info && info->Type != os::FileType::kRegular) return os::NotRegularFileError(target);

  const std::string dir = paths::Dir(target);
  Result<std::vector<std::string>> names = fs.ReadDirNames(dir);
  if (!names) {
    if (Is(names.error(), ErrorCode::kNotFound)) return std::vector<Backup>{};
    return names.error();
  }
  const std::string target_base = paths::Base(target);
  std::vector<Backup> backups;
  for (const std::string& name : *names) {
    if (!isBackupNameOf(target_base, name)) continue;
    const std::string path = paths::Join(dir, name);
    VORLAN_TRY_ASSIGN(const os::FileInfo entry, fs.Lstat(path));
    // A directory or link can carry a backup's name; neither is a backup.
    if (entry.Type != os::FileType::kRegular) continue;
    // The digits were written in the clock's zone; they are read back as
    // they stand, so that names sort as they were stamped.
    const std::optional<std::chrono::sys_seconds> stamped =
        parseBackupStamp(matchBackupName(name)->Stamp);
    backups.push_back({path, stamped ? InUTC(*stamped) : InLocalZone(entry.Modified)});
  }
  // Equal stamps fall back to the number after the dash, compared as a number: \"-10\" comes
  // before \"-9\", which comparing text would reverse.
  std::stable_sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    if (a.CreatedAt.Instant != b.CreatedAt.Instant) {
      return a.CreatedAt.Instant > b.CreatedAt.Instant;
    }
    return backupSequence(a.Path) > backupSequence(b.Path);
  });
  return backups;
}

}  // namespace vorlan::files
