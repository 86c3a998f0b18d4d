// The temporary files of the store's writes, and the clean-up of those that
// a killed run left behind.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string_view>

#include "os/file_system.h"

namespace vorlan::files {

inline constexpr std::string_view kTempPrefix = ".mirap-tmp-";
inline constexpr std::string_view kRestoreTempPrefix = ".mirap-tmp-restore-";

// A live run keeps its temporary file for one write, which takes moments;
// one older than this belongs to a run that was killed. Taking one from a
// run that is merely slow makes that run fail before it renames anything.
inline constexpr std::chrono::minutes kStaleTempAge{10};

// Deletes from `dir` the temporaries that CreateTemp made with one of
// `prefixes` and that are regular files, owned by the user and older than
// kStaleTempAge at `now`. Nothing else is touched, and a failure only
// leaves a file where it was.
void RemoveStaleTemporaries(const os::FileSystem& files, std::string_view dir,
                            std::initializer_list<std::string_view> prefixes,
                            std::chrono::sys_seconds now);

// The same for the store's own temporaries, which can hold a profile's key.
void removeStaleTemporaries(const os::FileSystem& files, std::string_view dir,
                            std::chrono::sys_seconds now);

}  // namespace vorlan::files
