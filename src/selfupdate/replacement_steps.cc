/*
 * Swaps a staged executable in for the current one and brings the old one back when the swap fails
 * midway. The backup step is retried until it works or the deadline passes; then the staged file
 * is readied and renamed over the target, and the target is run as a check. A failed backup
 * returns without a restore, as the new file has not moved in yet; later failures go through
 * restore before they are reported.
 */
#include "selfupdate/replacement_steps.h"

#include "base/format.h"
#include "os/process.h"
#include "selfupdate/replacement_retry.h"

namespace vorlan::selfupdate {
namespace {

Status install(const os::FileSystem& files, const ReplacementRequest& req, const SwapSteps& steps) {
  if (steps.prepareStaged) VORLAN_TRY(steps.prepareStaged());
  return files.Rename(req.StagedPath, req.TargetPath);
}

// Puts the backup back at the target in one step. Where the backup is a
// second name of the target and the install never happened, both names
// are one file, which rename leaves alone, so the backup name is dropped
// as well.
Status restore(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY(files.Rename(req.BackupPath, req.TargetPath));
  std::ignore = files.Remove(req.BackupPath);
  return Ok();
}

Status verify(const Context& ctx, const ReplacementRequest& req,
              const ReplacementOptions& options) {
  // Derived from ctx, so the check ends at verifyLimit or when the caller's context ends,
  // whichever comes first.
  const Context limited = Context::WithTimeout(ctx, options.verifyLimit);
  StringReader noInput("");
  DiscardWriter discard;
  return os::NewOsExecutor()->Run(limited, req.TargetPath, {"version"}, noInput, discard, discard);
}

}  // namespace

Status swapExecutable(const Context& ctx, const ReplacementRequest& req,
                      const ReplacementOptions& options, const SwapSteps& steps) {
  const os::FileSystem& files = *options.files;
  // Fixed before the first attempt, so time spent inside attempts counts against RetryDuration
  // too.
  const Context::Clock::time_point deadline = Context::Clock::now() + req.RetryDuration;
  if (Status backedUp = retryUntil(ctx, deadline, options.retryInterval, steps.backup); !backedUp) {
    // Passed on without the "backup" prefix: the caller gave up, the backup itself did not fail.
    if (IsContextError(backedUp.error())) return backedUp;
    return Errorf("backup current executable: %w", backedUp.error());
  }
  if (Status installed = install(files, req, steps); !installed) {
    // Runs even if prepareStaged failed and the target was never replaced; the restore then also
    // clears the backup name away.
    if (Status restored = restore(files, req); !restored) {
      return Errorf("install replacement: %w (restore failed: %v)", installed.error(),
                    restored.error());
    }
    return Errorf("install replacement: %w", installed.error());
  }
  if (Status verified = verify(ctx, req, options); !verified) {
    if (steps.rejected == RejectedExecutable::kRemovedFirst) {
      // The result is ignored because the rename in restore decides whether the old executable
      // came back.
      std::ignore = files.Remove(req.TargetPath);
    }
    if (Status restored = restore(files, req); !restored) {
      return Errorf("verify replacement: %w (restore failed: %v)", verified.error(),
                    restored.error());
    }
    return Errorf("verify replacement: %w", verified.error());
  }
  return Ok();
}

void cleanupReplacementHelper(std::string_view path) { std::ignore = os::RemoveAfterExit(path); }

}  // namespace vorlan::selfupdate
