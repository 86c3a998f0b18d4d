// The swap of the executable as each system allows it, behind one header:
// posix/ and windows/ implement it with the same files, statuses and
// messages.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "selfupdate/handoff.h"
#include "selfupdate/replacement_options.h"

namespace vorlan::selfupdate {

// Moves the current executable aside to BackupPath (retrying every
// retryInterval until RetryDuration has passed), puts StagedPath in its
// place, and runs it with "version" within verifyLimit. After a failure
// of the last two steps the old executable is back at TargetPath unless
// the message says "restore failed". On success the backup still exists.
// `req` is a normalized request.
Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options);

}  // namespace vorlan::selfupdate
