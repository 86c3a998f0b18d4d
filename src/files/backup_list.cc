#include <algorithm>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "files/backup_name.h"
#include "files/filestore.h"

namespace vorlan::files {
namespace {

// A backup name of the file called `target_base`.
bool IsBackupNameOf(std::string_view target_base, std::string_view name) {
  return name.starts_with(std::string(target_base) + std::string(kBackupMarker)) &&
         MatchBackupName(name).has_value();
}

}  // namespace

bool IsManagedBackup(std::string_view target, std::string_view candidate) {
  const std::string clean_target = paths::Clean(target);
  const std::string clean_candidate = paths::Clean(candidate);
  return paths::Dir(clean_target) == paths::Dir(clean_candidate) &&
         IsBackupNameOf(paths::Base(clean_target), paths::Base(clean_candidate));
}

std::int64_t backupSequence(std::string_view path) {
  const std::string name = paths::Base(path);
  const std::optional<BackupNameMatch> match = MatchBackupName(name);
  long long sequence = 0;
  if (!match || !text::ParseInt64(match->sequence, sequence)) return 0;
  return sequence;
}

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
  if (Result<os::FileInfo> info = fs.Lstat(target); info) {
    if (info->type == os::FileType::kSymlink || info->type == os::FileType::kDirectory) {
      return Errorf("target is not a regular file: %s", target);
    }
  } else if (!Is(info.error(), ErrorCode::kNotFound)) {
    return info.error();
  }

  const std::string dir = paths::Dir(target);
  Result<std::vector<std::string>> names = fs.ReadDirNames(dir);
  if (!names) {
    if (Is(names.error(), ErrorCode::kNotFound)) return std::vector<Backup>{};
    return names.error();
  }
  const std::string target_base = paths::Base(target);
  std::vector<Backup> backups;
  for (const std::string& name : *names) {
    if (!IsBackupNameOf(target_base, name)) continue;
    const std::string path = paths::Join(dir, name);
    VORLAN_TRY_ASSIGN(const os::FileInfo info, fs.Lstat(path));
    if (info.type != os::FileType::kRegular) continue;
    // The digits were written in the clock's zone; they are read back as
    // they stand, so that names sort as they were stamped.
    const std::optional<std::chrono::sys_seconds> stamped =
        ParseBackupStamp(MatchBackupName(name)->stamp);
    backups.push_back({path, stamped ? InUTC(*stamped) : InLocalZone(info.modified)});
  }
  std::stable_sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    if (a.CreatedAt.instant != b.CreatedAt.instant) {
      return a.CreatedAt.instant > b.CreatedAt.instant;
    }
    return backupSequence(a.Path) > backupSequence(b.Path);
  });
  return backups;
}

}  // namespace vorlan::files
