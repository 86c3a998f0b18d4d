// A request context: cancellation and an optional deadline, handed down to
// every operation that may wait. The program is single-threaded, so waiting
// code polls Err() between short waits.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/error.h"

namespace vorlan {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Never cancelled, no deadline.
  static Context Background();

  // A child that is cancelled with its parent or through the returned
  // context's Cancel().
  static Context WithCancel(const Context& parent);
  // A child whose deadline is the earlier of the parent's and `deadline`.
  static Context WithDeadline(const Context& parent, Clock::time_point deadline);
  static Context WithTimeout(const Context& parent, Clock::duration timeout);

  void Cancel() const;

  // The error once the context is done: code kCancelled with the message
  // "context canceled", or kDeadlineExceeded with "context deadline exceeded".
  Status Err() const;

  // The effective deadline, if any.
  std::optional<Clock::time_point> Deadline() const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace vorlan
