// The guards every managed write passes: each directory level is a real
// directory, never a link (but for a link of root's on the home path, the
// home directory or above it), and a target is absent or a regular file.
#pragma once

#include <string_view>

#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::files {

// Makes `dir` exist below `root`, every level a real directory (or, on the
// home path, a link of root's to one); levels it creates get `mode`,
// existing ones keep theirs.
Status EnsurePrivateDirectoryTree(const os::FileSystem& files, std::string_view root,
                                  std::string_view dir, os::FileMode mode);
// Guards the parent directory of a file about to be written, creating it
// with 0700 when missing.
Status ensureSafeTargetDirectory(const os::FileSystem& files, std::string_view target);
// Accepts a path that does not exist or is a regular file.
Status RejectSymlinkTarget(const os::FileSystem& files, std::string_view path);

}  // namespace vorlan::files
