#include "files/atomic_replace.h"

#include <memory>
#include <string>

#include "base/paths.h"

namespace vorlan::files {

Status ReplaceAtomically(const os::FileSystem& files, std::string_view target,
                         std::string_view prefix, os::FileMode mode,
                         const std::function<Status(os::File&)>& fill) {
  const std::string dir = paths::Dir(target);
  VORLAN_TRY_ASSIGN(std::unique_ptr<os::File> temp, files.CreateTemp(dir, prefix));
  // After the rename the name is gone and this removal does nothing.
  os::ScopedRemoval temp_name(files, temp->Name());
  VORLAN_TRY(temp->Chmod(mode));
  VORLAN_TRY(fill(*temp));
  // Unflushed data renamed over a user's file can come back empty after a
  // power loss; flush before the rename.
  VORLAN_TRY(temp->Sync());
  VORLAN_TRY(temp->Close());
  VORLAN_TRY(files.Rename(temp->Name(), target));
  temp_name.Release();
  // The new bytes are in place whatever this says; reporting a failure now
  // would tell the caller that nothing changed.
  std::ignore = files.SyncDirectory(dir);
  return Ok();
}

}  // namespace vorlan::files
