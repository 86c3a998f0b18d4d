// The swap on POSIX systems. Renames replace in one step here, and a
// running program's file may be renamed over or deleted, so the target
// path never stands empty: the backup is a second name for the current
// executable (or a copy), the new one arrives by one rename, and a
// restore is one rename back. A helper killed at any moment leaves the
// old executable or the new one at the target.
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "os/process.h"
#include "selfupdate/platform_replace.h"
#include "selfupdate/replacement_files.h"
#include "selfupdate/replacement_retry.h"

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
Status install(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY_ASSIGN(const os::FileInfo target, files.Lstat(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> staged, files.OpenForReading(req.StagedPath));
  VORLAN_TRY(staged->Chmod(target.permissions));
  VORLAN_TRY(staged->Close());
  return files.Rename(req.StagedPath, req.TargetPath);
}

// Puts the backup back at the target in one step. When the install never
// happened both names are one file, which rename leaves alone, so the
// backup name is dropped as well.
Status restore(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY(files.Rename(req.BackupPath, req.TargetPath));
  std::ignore = files.Remove(req.BackupPath);
  return Ok();
}

Status verify(const Context& ctx, const ReplacementRequest& req,
              const ReplacementOptions& options) {
  const Context limited = Context::WithTimeout(ctx, options.verifyLimit);
  StringReader noInput("");
  DiscardWriter discard;
  return os::NewOsExecutor()->Run(limited, req.TargetPath, {"version"}, noInput, discard, discard);
}

}  // namespace

Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options) {
  const os::FileSystem& files = *options.files;
  const Context::Clock::time_point deadline = Context::Clock::now() + req.RetryDuration;
  if (Status backedUp =
          retryUntil(ctx, deadline, options.retryInterval, [&] { return makeBackup(files, req); });
      !backedUp) {
    if (IsContextError(backedUp.error())) return backedUp;
    return Errorf("backup current executable: %w", backedUp.error());
  }
  if (Status installed = install(files, req); !installed) {
    if (Status restored = restore(files, req); !restored) {
      return Errorf("install replacement: %w (restore failed: %v)", installed.error(),
                    restored.error());
    }
    return Errorf("install replacement: %w", installed.error());
  }
  if (Status verified = verify(ctx, req, options); !verified) {
    if (Status restored = restore(files, req); !restored) {
      return Errorf("verify replacement: %w (restore failed: %v)", verified.error(),
                    restored.error());
    }
    return Errorf("verify replacement: %w", verified.error());
  }
  return Ok();
}

void cleanupReplacementHelper(std::string_view path, const ReplacementOptions& options) {
  std::ignore = options.files->Remove(path);
}

}  // namespace vorlan::selfupdate
