/*
 * Bounds the waits of an exchange: Check reports why it must stop, Limit merges the two deadlines,
 * and NextWait turns the merged limit into the length of the next poll.
 */
#include "httpx/exchange_clock.h"

#include <algorithm>

namespace vorlan::httpx {

Status ExchangeClock::Check(ExchangePhase phase) const {
  VORLAN_TRY(ctx_.Err());
  if (deadline_ && Context::Clock::now() >= *deadline_) {
    return Error::WithCode(ErrorCode::kDeadlineExceeded,
                           phase == ExchangePhase::kHead
                               ? "time limit exceeded while awaiting headers"
                               : "time limit exceeded while reading body");
  }
  return Ok();
}

std::optional<ExchangeClock::TimePoint> ExchangeClock::Limit() const {
  std::optional<TimePoint> limit = deadline_;
  if (const auto ctx_deadline = ctx_.Deadline();
      ctx_deadline && (!limit || *ctx_deadline < *limit)) {
    limit = ctx_deadline;
  }
  return limit;
}

std::chrono::milliseconds ExchangeClock::NextWait() const {
  auto wait = std::chrono::duration_cast<Context::Clock::duration>(kPollSlice);
  if (const auto limit = Limit()) wait = std::min(wait, *limit - Context::Clock::now());
  // Rounded up, so 0.4 ms left waits 1 ms instead of polling with zero; a limit already past is
  // negative here and also gives 1 ms.
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(1));
}

}  // namespace vorlan::httpx
