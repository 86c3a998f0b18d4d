// The wait for a target that another program holds for a while.
#pragma once

#include <functional>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"

namespace vorlan::selfupdate {

// Runs `attempt` at once and again every `interval` until it succeeds;
// once `deadline` has passed, a failure is final and returned. A `ctx`
// that ends during a wait ends it at once with the context's error.
Status retryUntil(const Context& ctx, Context::Clock::time_point deadline, Duration interval,
                  const std::function<Status()>& attempt);

}  // namespace vorlan::selfupdate
