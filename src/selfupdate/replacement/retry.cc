#include "selfupdate/replacement/retry.h"

#include <algorithm>
#include <thread>

namespace vorlan::selfupdate {
namespace {

// How often a wait looks at the context: the program is single-threaded,
// and only a look notices a cancellation.
constexpr Duration kContextPoll = std::chrono::milliseconds(5);

Status waitFor(const Context& ctx, Duration interval) {
  const Context::Clock::time_point end = Context::Clock::now() + interval;
  while (true) {
    VORLAN_TRY(ctx.Err());
    const Context::Clock::time_point now = Context::Clock::now();
    if (now >= end) return Ok();
    std::this_thread::sleep_for(std::min<Context::Clock::duration>(end - now, kContextPoll));
  }
}

}  // namespace

Status retryUntil(const Context& ctx, Context::Clock::time_point deadline, Duration interval,
                  const std::function<Status()>& attempt) {
  while (true) {
    Status done = attempt();
    if (done || Context::Clock::now() >= deadline) return done;
    VORLAN_TRY(waitFor(ctx, interval));
  }
}

}  // namespace vorlan::selfupdate
