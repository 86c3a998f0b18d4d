// Steps of the file store that its tests reach directly.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::files {

// Copies the existing regular file `path` to a backup beside it, named
// after `now`; the backup's path.
Result<std::string> backupPath(const os::FileSystem& files, std::string_view path,
                               const ZonedTime& now);

}  // namespace vorlan::files
