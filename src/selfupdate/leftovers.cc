/*
 * Matches directory entries against the names of staged downloads and helper copies, then deletes
 * those that isAbandoned accepts.
 */
#include "selfupdate/leftovers.h"

#include "base/paths.h"
#include "selfupdate/handoff.h"

namespace vorlan::selfupdate {
namespace {

bool isLeftoverName(std::string_view name) {
  if (os::IsTempName(name, kStagedPrefix)) return true;
  // An empty token yields the fixed part of a helper's name; what follows must be a whole token.
  const std::string helperPrefix = replacementHelperName("");
  return name.starts_with(helperPrefix) && isOperationToken(name.substr(helperPrefix.size()));
}

}  // namespace

bool isAbandoned(const os::FileInfo& info, std::chrono::sys_seconds now) {
  return os::IsUntouchedFileOfTheUser(info, now, kAbandonedAge);
}

void removeAbandonedFiles(const os::FileSystem& files, std::string_view dir,
                          std::span<const std::string> names, std::chrono::sys_seconds now) {
  for (const std::string& name : names) {
    if (!isLeftoverName(name)) continue;
    const std::string path = paths::Join(dir, name);
    // Lstat describes the entry itself, so a symbolic link is not judged by its target.
    const Result<os::FileInfo> info = files.Lstat(path);
    if (info && isAbandoned(*info, now)) std::ignore = files.Remove(path);
  }
}

}  // namespace vorlan::selfupdate
