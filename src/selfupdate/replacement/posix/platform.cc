// The swap on POSIX systems, where a running program's file may be renamed
// over at any time: the new executable takes over the old one's
// permission bits and moves in at once.
#include <memory>

#include "selfupdate/replacement/platform.h"
#include "selfupdate/replacement/steps.h"

namespace vorlan::selfupdate {
namespace {

// The new executable runs as the old one did: the staged download was made
// readable and writable for its owner only.
Status carryOverPermissions(const os::FileSystem& files, const ReplacementRequest& req) {
  VORLAN_TRY_ASSIGN(const os::FileInfo target, files.Lstat(req.TargetPath));
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> staged, files.OpenForReading(req.StagedPath));
  VORLAN_TRY(staged->Chmod(target.Permissions));
  return staged->Close();
}

}  // namespace

Status platformReplace(const Context& ctx, const ReplacementRequest& req,
                       const ReplacementOptions& options) {
  const os::FileSystem& files = *options.Files;
  return swapExecutable(ctx, req, options,
                        {.PrepareStaged = [&] { return carryOverPermissions(files, req); },
                         .Moves = TargetMoves::kOnce});
}

}  // namespace vorlan::selfupdate
