// Parts of the host's file system that tests reach directly.
#pragma once

#include <string>

#include "base/error.h"

namespace vorlan::os::posix {

// The rename that cannot replace, for systems and file systems that cannot
// do it in one step: kExists when `to` exists.
Status RenameByLink(const std::string& from, const std::string& to);

}  // namespace vorlan::os::posix
