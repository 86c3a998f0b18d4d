// The swap of the executable as each system allows it, behind one header:
// posix/ and windows/ implement it with the same files, statuses and
// messages.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "selfupdate/handoff.h"
#include "selfupdate/replacement_options.h"

namespace vorlan::selfupdate {

// Keeps the current executable at BackupPath as well (retrying every
// retryInterval until RetryDuration has passed), moves StagedPath over
// TargetPath in one step, and runs it with "version" within verifyLimit.
// TargetPath never stands empty: after a failure of the last two steps
// the old executable is there unless the message says "restore failed",
// and then the new one is. On success the backup still exists. `req` is a
// normalized request.
Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options);

}  // namespace vorlan::selfupdate
