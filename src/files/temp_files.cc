/*
 * Clears leftover temporary files from one directory in a single pass: names are matched against
 * the prefixes first, then a file's own metadata decides whether it goes.
 */
#include "files/temp_files.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"

namespace vorlan::files {
namespace {

bool isStale(const os::FileInfo& info, std::chrono::sys_seconds now) {
  return os::IsUntouchedFileOfTheUser(info, now, kStaleTempAge);
}

}  // namespace

void RemoveStaleTemporaries(const os::FileSystem& files, std::string_view dir,
                            std::initializer_list<std::string_view> prefixes,
                            std::chrono::sys_seconds now) {
  const Result<std::vector<std::string>> names = files.ReadDirNames(dir);
  // When the directory cannot be listed, nothing is deleted and the caller is not told.
  if (!names) return;
  for (const std::string& name : *names) {
    if (std::none_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return os::IsTempName(name, prefix); })) {
      continue;
    }
    const std::string path = paths::Join(dir, name);
    // Lstat describes a link itself, not the file it leads to, so a link cannot pass for its
    // target.
    const Result<os::FileInfo> info = files.Lstat(path);
    if (info && isStale(*info, now)) std::ignore = files.Remove(path);
  }
}

void removeStaleTemporaries(const os::FileSystem& files, std::string_view dir,
                            std::chrono::sys_seconds now) {
  RemoveStaleTemporaries(files, dir, {kTempPrefix, kRestoreTempPrefix}, now);
}

}  // namespace vorlan::files
