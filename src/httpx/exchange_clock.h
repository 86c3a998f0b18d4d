// What ends every wait of an exchange: its context and the one deadline of
// the whole request. Each transport waits in slices of at most kPollSlice,
// so that a cancelled context is noticed soon.
#pragma once

#include <chrono>
#include <optional>

#include "base/context.h"
#include "base/error.h"

namespace vorlan::httpx {

enum class ExchangePhase { kHead, kBody };

class ExchangeClock {
 public:
  using TimePoint = Context::Clock::time_point;
  static constexpr std::chrono::milliseconds kPollSlice{100};

  ExchangeClock(const Context& ctx, std::optional<TimePoint> deadline)
      : ctx_(ctx), deadline_(deadline) {}

  // The context's error, or "time limit exceeded while …" once the
  // deadline has passed.
  Status Check(ExchangePhase phase) const;
  // The earlier of the deadline and the context's.
  std::optional<TimePoint> Limit() const;
  // The next wait: a slice, shorter when the limit is nearer, 1 ms at least.
  std::chrono::milliseconds NextWait() const;

 private:
  Context ctx_;
  std::optional<TimePoint> deadline_;
};

}  // namespace vorlan::httpx
