// The real host, self-update hand-off, collaborators and workflows.
#pragma once

#include <string>

#include "cli/entry_points.h"

namespace vorlan::cli {

// Builds nothing but the table: collaborators are made per run, on demand.
EntryPoints defaultEntryPoints(std::string programName);

}  // namespace vorlan::cli
