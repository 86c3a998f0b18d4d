// The swap on Windows. A running program's file can be neither deleted
// nor written over, but it can be renamed: the current executable moves
// aside to the backup name, waiting while another program holds it
// without letting it be renamed, and the new one takes its name.
#include "selfupdate/platform_replace.h"
#include "selfupdate/replacement_steps.h"

namespace vorlan::selfupdate {

Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options) {
  const os::FileSystem& files = *options.files;
  // Permission bits stand for no more than the read-only attribute here:
  // the staged file moves in as it is.
  return swapExecutable(ctx, req, options,
                        {.backup = [&] { return files.Rename(req.TargetPath, req.BackupPath); },
                         .prepareStaged = nullptr,
                         .rejected = RejectedExecutable::kRemovedFirst});
}

}  // namespace vorlan::selfupdate
