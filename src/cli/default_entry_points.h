// The real host, self-update hand-off, collaborators and workflows.
#pragma once

#include <string>

#include "cli/entry_points.h"

namespace vorlan::cli {

// Builds nothing but the table: collaborators are made per run, on demand.
// `version` is the one the executable was built as.
EntryPoints defaultEntryPoints(std::string programName, std::string version);

}  // namespace vorlan::cli
