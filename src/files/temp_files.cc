#include "files/temp_files.h"

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"

namespace vorlan::files {
namespace {

bool isOwnTemporaryName(std::string_view name) {
  return os::IsTempName(name, kTempPrefix) || os::IsTempName(name, kRestoreTempPrefix);
}

bool isStale(const os::FileInfo& info, std::chrono::sys_seconds now) {
  return os::IsUntouchedFileOfTheUser(info, now, kStaleTempAge);
}

}  // namespace

void removeStaleTemporaries(const os::FileSystem& files, std::string_view dir,
                            std::chrono::sys_seconds now) {
  const Result<std::vector<std::string>> names = files.ReadDirNames(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!isOwnTemporaryName(name)) continue;
    const std::string path = paths::Join(dir, name);
    const Result<os::FileInfo> info = files.Lstat(path);
    if (info && isStale(*info, now)) std::ignore = files.Remove(path);
  }
}

}  // namespace vorlan::files
