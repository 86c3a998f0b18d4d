#include "selfupdate/replacement/steps.h"

#include <memory>

#include "base/format.h"
#include "os/host.h"
#include "os/process.h"
#include "selfupdate/replacement/files.h"
#include "selfupdate/replacement/helper.h"
#include "selfupdate/replacement/retry.h"

namespace vorlan::selfupdate {
namespace {

// A copy of the target at the backup path, with the target's permission
// bits, for file systems without hard links; no partial copy stays.
Status copyBackup(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY_ASSIGN(const os::FileInfo target, files.Lstat(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> source, files.OpenForReading(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> copy,
                    files.CreateExclusive(req.BackupPath, target.Permissions));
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

// One replacing rename onto the target, tried again while another program
// may still hold the target, until `deadline`.
Status moveOntoTarget(const Context& ctx, const ReplacementOptions& options, const SwapSteps& steps,
                      Context::Clock::time_point deadline, std::string_view from,
                      std::string_view to) {
  const auto move = [&] { return options.Files->Rename(from, to); };
  if (steps.Moves == TargetMoves::kOnce) return move();
  return retryUntil(ctx, deadline, options.RetryInterval, move);
}

Status verify(const Context& ctx, const ReplacementRequest& req,
              const ReplacementOptions& options) {
  const Context limited = Context::WithTimeout(ctx, options.VerifyLimit);
  // Without the mark the check would only cost a report of another
  // update's outcome.
  std::ignore = os::SetEnv(kReplacementCheckVariable, "1");
  StringReader noInput("");
  DiscardWriter discard;
  return os::NewOsExecutor()->Run(limited, req.TargetPath, {"version"}, noInput, discard, discard);
}

}  // namespace

Status swapExecutable(const Context& ctx, const ReplacementRequest& req,
                      const ReplacementOptions& options, const SwapSteps& steps) {
  const os::FileSystem& files = *options.Files;
  const Context::Clock::time_point deadline = Context::Clock::now() + req.RetryDuration;
  if (Status backedUp =
          retryUntil(ctx, deadline, options.RetryInterval, [&] { return makeBackup(files, req); });
      !backedUp) {
    if (IsContextError(backedUp.error())) return backedUp;
    return Errorf("backup current executable: %w", backedUp.error());
  }
  Status installed = steps.PrepareStaged ? steps.PrepareStaged() : Ok();
  if (installed) {
    installed = moveOntoTarget(ctx, options, steps, deadline, req.StagedPath, req.TargetPath);
  }
  if (!installed) {
    // A replacing rename happens whole or not at all: the old executable
    // is still in place, and its second name goes.
    std::ignore = files.Remove(req.BackupPath);
    if (IsContextError(installed.error())) return installed;
    return Errorf("install replacement: %w", installed.error());
  }
  if (Status verified = verify(ctx, req, options); !verified) {
    // The old executable goes back even when the check ended with `ctx`.
    const Context::Clock::time_point restoreDeadline = Context::Clock::now() + req.RetryDuration;
    if (Status restored = moveOntoTarget(Context::Background(), options, steps, restoreDeadline,
                                         req.BackupPath, req.TargetPath);
        !restored) {
      return Errorf("verify replacement: %w (restore failed: %v)", verified.error(),
                    restored.error());
    }
    return Errorf("verify replacement: %w", verified.error());
  }
  return Ok();
}

void cleanupReplacementHelper(std::string_view path) { std::ignore = os::RemoveAfterExit(path); }

}  // namespace vorlan::selfupdate
