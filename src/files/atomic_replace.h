// Replacing a file through a temporary file in its own directory, so that
// readers see the old bytes or the new ones and never a mix.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::files {

// Creates `prefix`<random> beside `target`, gives it `mode`, lets `fill`
// write it, flushes it to stable storage and renames it over `target`. On
// any failure the temporary file is gone and `target` is untouched.
Status ReplaceAtomically(const os::FileSystem& files, std::string_view target,
                         std::string_view prefix, os::FileMode mode,
                         const std::function<Status(os::File&)>& fill);

}  // namespace vorlan::files
