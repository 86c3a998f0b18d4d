// What updates that were killed leave beside the executable, and its
// clean-up.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "os/file_system.h"

namespace vorlan::selfupdate {

inline constexpr std::string_view kStagedPrefix = ".vorlan-update-";

// A live update holds its staged download, its helper copy and its status
// file for a few minutes at most (the download's time limit, the helper's
// waits and its check); one untouched for longer belongs to a run that was
// killed.
inline constexpr std::chrono::minutes kAbandonedAge{10};

// Whether `info` is that of a file a killed run left: a regular file of the
// user's, untouched for kAbandonedAge at `now`.
bool isAbandoned(const os::FileInfo& info, std::chrono::sys_seconds now);

// Deletes the staged downloads and helper copies among `names` in `dir`
// that are abandoned. Nothing else is touched, and a failure leaves a file
// where it was.
void removeAbandonedFiles(const os::FileSystem& files, std::string_view dir,
                          std::span<const std::string> names, std::chrono::sys_seconds now);

}  // namespace vorlan::selfupdate
