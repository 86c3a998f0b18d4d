// The doctor report: every check runs, nothing changes.
#pragma once

#include "app/dependencies.h"
#include "base/context.h"
#include "base/error.h"

namespace vorlan::app {

// A ReportedError wrapping the first failure, once the report showed it.
Status RunDoctor(const Context& ctx, const Dependencies& deps);

}  // namespace vorlan::app
