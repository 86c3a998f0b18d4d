// The step of the uninstall workflow that its tests reach directly.
#pragma once

#include <string_view>

#include "base/io.h"
#include "files/backup_store.h"

namespace vorlan::app {

// The line that tells what a removal did to one file.
void printRemoval(Writer& out, std::string_view label, const files::RemovalResult& result);

}  // namespace vorlan::app
