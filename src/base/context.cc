/*
 * Keeps contexts as a chain of shared states, each pointing to its parent. Err and Deadline walk
 * from a context up to its root, so cancelling a parent or passing its deadline shows in its
 * descendants, while cancelling a child leaves the parent alone. Copies of a Context share one
 * state.
 */
#include "base/context.h"

#include <atomic>

namespace vorlan {

// A child owns its parent, so the chain lives as long as its last descendant.
struct Context::State {
  std::shared_ptr<State> parent;
  std::atomic<bool> cancelled{false};
  std::optional<Clock::time_point> deadline;
};

Context Context::Background() { return Context(std::make_shared<State>()); }

Context Context::WithCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  return Context(std::move(state));
}

Context Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  state->deadline = deadline;
  return Context(std::move(state));
}

Context Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

void Context::Cancel() const { state_->cancelled = true; }

Status Context::Err() const {
  // The whole chain is checked for cancellation before the deadline, so a context that is both
  // cancelled and expired reports kCancelled.
  for (const State* state = state_.get(); state != nullptr; state = state->parent.get()) {
    if (state->cancelled) return Error::WithCode(ErrorCode::kCancelled, "context canceled");
  }
  if (const auto deadline = Deadline(); deadline && Clock::now() >= *deadline) {
    return Error::WithCode(ErrorCode::kDeadlineExceeded, "context deadline exceeded");
  }
  return Ok();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> earliest;
  for (const State* state = state_.get(); state != nullptr; state = state->parent.get()) {
    if (state->deadline && (!earliest || *state->deadline < *earliest)) {
      earliest = state->deadline;
    }
  }
  return earliest;
}

}  // namespace vorlan
