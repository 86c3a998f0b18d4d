#include "selfupdate/replacement/handoff.h"

#include <memory>

#include "base/format.h"
#include "base/paths.h"
#include "os/process.h"
#include "selfupdate/replacement/files.h"
#include "selfupdate/replacement/status.h"

namespace vorlan::selfupdate {
namespace {

// The helper file with the whole current executable in it, or no file.
Status copyHelper(const os::FileSystem& files, const ReplacementRequest& req) {
  Result<std::unique_ptr<os::File>> current = files.OpenForReading(req.TargetPath);
  if (!current) return Errorf("open current executable: %w", current.error());
  Result<std::unique_ptr<os::File>> helper = files.CreateExclusive(req.HelperPath, 0700);
  if (!helper) return Errorf("create replacement helper: %w", helper.error());
  os::ScopedRemoval removeHelper(files, req.HelperPath);
  // The helper takes the target's bits, set through the open file. Should
  // that fail, the start tells whether it can run all the same.
  if (Result<os::FileInfo> info = files.Lstat(req.TargetPath); info) {
    std::ignore = (*helper)->Chmod(info->Permissions);
  }
  if (Status copied = copyToStableFile(**current, **helper); !copied) {
    return Errorf("copy replacement helper: %w", copied.error());
  }
  removeHelper.Release();
  return Ok();
}

}  // namespace

Status scheduleReplacement(const Context& ctx, const ReplacementRequest& req, Writer& out,
                           Writer& errOut, const os::FileSystem& files) {
  if (!paths::IsAbs(req.TargetPath) || !paths::IsAbs(req.StagedPath)) {
    return Error("replacement target and staged paths must be absolute");
  }
  ReplacementRequest full;
  full.TargetPath = paths::Clean(req.TargetPath);
  full.StagedPath = paths::Clean(req.StagedPath);
  Result<std::string> token = randomOperationToken();
  if (!token) return Errorf("generate replacement token: %w", token.error());
  full.OperationToken = *token;
  full.RetryDuration =
      req.RetryDuration == Duration::zero() ? kDefaultRetryDuration : req.RetryDuration;
  const std::string dir = paths::Dir(full.TargetPath);
  full.HelperPath = paths::Join(dir, replacementHelperName(full.OperationToken));
  full.BackupPath = paths::Join(dir, replacementBackupName(full.OperationToken));
  full.ResultPath = paths::Join(dir, replacementResultFileName(full.OperationToken));
  VORLAN_TRY_ASSIGN(full, full.normalized(files));

  VORLAN_TRY(copyHelper(files, full));
  os::ScopedRemoval removeHelper(files, full.HelperPath);
  if (Status persisted = writeReplacementStatus(
          files, full.ResultPath, {std::string(kStatusScheduled), "", full.OperationToken});
      !persisted) {
    return Errorf("persist replacement handoff: %w", persisted.error());
  }
  if (Result<os::ProcessId> started =
          os::StartDetached(ctx, full.HelperPath, full.commandArgs(), out, errOut);
      !started) {
    std::ignore = writeReplacementStatus(
        files, full.ResultPath,
        {std::string(kStatusFailed), started.error().Message(), full.OperationToken});
    return Errorf("start replacement helper: %w", started.error());
  }
  removeHelper.Release();
  return Ok();
}

Status ReplacementScheduler::Schedule(const Context& ctx, const ReplacementRequest& req,
                                      Writer& out, Writer& errOut) const {
  return scheduleReplacement(ctx, req, out, errOut);
}

}  // namespace vorlan::selfupdate
