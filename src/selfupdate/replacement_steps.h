// The helper's work that every system shares: the swap around each
// system's own way of moving the current executable aside, and the removal
// of the helper's own file.
#pragma once

#include <functional>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "selfupdate/handoff.h"
#include "selfupdate/replacement_options.h"

namespace vorlan::selfupdate {

// What becomes of a new executable that failed its check when the old one
// comes back.
enum class RejectedExecutable {
  kReplaced,      // the old one is renamed over it
  kRemovedFirst,  // it is deleted before the old one is renamed back
};

// The steps each system takes its own way.
struct SwapSteps {
  // One attempt at putting the current executable at BackupPath.
  std::function<Status()> backup;
  // Readies the staged file to run as the current executable did, before
  // it moves in; empty where there is nothing to carry over.
  std::function<Status()> prepareStaged;
  RejectedExecutable rejected = RejectedExecutable::kReplaced;
};

// Backs the current executable up (retrying every retryInterval until
// RetryDuration has passed), moves StagedPath to TargetPath and runs it
// with "version" within verifyLimit; after a failure of the last two steps
// it puts the backup back at TargetPath, or says "restore failed".
Status swapExecutable(const Context& ctx, const ReplacementRequest& req,
                      const ReplacementOptions& options, const SwapSteps& steps);

// Removes the helper's own file once the helper has exited; failures are
// ignored.
void cleanupReplacementHelper(std::string_view path);

}  // namespace vorlan::selfupdate
