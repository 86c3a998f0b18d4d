// The helper's work that every system shares: the swap around each
// system's own needs, and the removal of the helper's own file.
#pragma once

#include <functional>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "selfupdate/handoff.h"
#include "selfupdate/replacement_options.h"

namespace vorlan::selfupdate {

// Whether a move onto the target can fail only for a while: where another
// program may hold the file against being replaced, it is tried again.
enum class TargetMoves {
  kOnce,
  kRetriedWhileHeld,
};

// What each system does its own way.
struct SwapSteps {
  // Readies the staged file to run as the current executable did, before
  // it moves in; empty where there is nothing to carry over.
  std::function<Status()> prepareStaged;
  TargetMoves moves = TargetMoves::kOnce;
};

// Makes the backup a second name of the current executable (or a copy,
// where links are refused; retried every retryInterval until RetryDuration
// has passed), moves StagedPath over TargetPath in one replacing step and
// runs it with "version" within verifyLimit. The target is never without
// an executable: after a failed install it still holds the old one, and
// after a failed check the backup is moved back over it, or the message
// says "restore failed".
Status swapExecutable(const Context& ctx, const ReplacementRequest& req,
                      const ReplacementOptions& options, const SwapSteps& steps);

// Removes the helper's own file once the helper has exited; failures are
// ignored.
void cleanupReplacementHelper(std::string_view path);

}  // namespace vorlan::selfupdate
