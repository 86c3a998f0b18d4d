// The swap on POSIX systems. Renames replace in one step here, and a
// running program's file may be renamed over or deleted, so the target
// path never stands empty: the backup is a second name for the current
// executable (or a copy), the new one arrives by one rename, and a
// restore is one rename back. A helper killed at any moment leaves the
// old executable or the new one at the target.
#include <memory>

#include "selfupdate/platform_replace.h"
#include "selfupdate/replacement_files.h"
#include "selfupdate/replacement_steps.h"

namespace vorlan::selfupdate {
namespace {

// A copy of the target at the backup path, with the target's permission
// bits, for file systems without hard links; no partial copy stays.
Status copyBackup(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY_ASSIGN(const os::FileInfo target, files.Lstat(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> source, files.OpenForReading(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> copy,
                    files.CreateExclusive(req.BackupPath, target.permissions));
  os::ScopedRemoval removeCopy(files, req.BackupPath);
  VORLAN_TRY(copyToStableFile(*source, *copy));
  removeCopy.Release();
  return Ok();
}

Status makeBackup(const os::FileSystem& files, const ReplacementRequest& req) {
  // The backup name belongs to this operation's token; whatever lies
  // there (normalized allows only a regular file) is replaced.
  if (Status removed = files.Remove(req.BackupPath);
      !removed && !Is(removed.error(), ErrorCode::kNotFound)) {
    return removed;
  }
  if (files.Link(req.TargetPath, req.BackupPath)) return Ok();
  return copyBackup(files, req);
}

// The new executable runs as the old one did: the staged download was made
// readable and writable for its owner only.
Status carryOverPermissions(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY_ASSIGN(const os::FileInfo target, files.Lstat(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> staged, files.OpenForReading(req.StagedPath));
  VORLAN_TRY(staged->Chmod(target.permissions));
  return staged->Close();
}

}  // namespace

Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options) {
  const os::FileSystem& files = *options.files;
  return swapExecutable(ctx, req, options,
                        {.backup = [&] { return makeBackup(files, req); },
                         .prepareStaged = [&] { return carryOverPermissions(files, req); },
                         .rejected = RejectedExecutable::kReplaced});
}

}  // namespace vorlan::selfupdate
