// The swap on Windows. A running program's file can be neither deleted nor
// replaced, and another program (a scanner, an indexer) may hold it
// against that for a while; the helper runs once the updating process has
// exited, so the new executable moves over the old one as soon as nothing
// holds it any more, tried again until the deadline.
#include "selfupdate/platform_replace.h"
#include "selfupdate/replacement_steps.h"

namespace vorlan::selfupdate {

Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options) {
  // Permission bits stand for no more than the read-only attribute here:
  // the staged file moves in as it is.
  return swapExecutable(ctx, req, options,
                        {.prepareStaged = nullptr, .moves = TargetMoves::kRetriedWhileHeld});
}

}  // namespace vorlan::selfupdate
