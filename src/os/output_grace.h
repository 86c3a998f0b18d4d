// When a wait for a child stops reading its output.
#pragma once

#include <chrono>
#include <optional>

#include "base/context.h"

namespace vorlan::os {

// Once a child has exited its output is read a short while longer and then
// cut off: what it left running in the background may hold the pipes open
// for good. An ending context cuts it off at once.
class OutputGrace {
 public:
  // Whether reading should stop now; asked only after the child's exit.
  bool Over(const Context& ctx) {
    const auto now = Context::Clock::now();
    if (!deadline_) deadline_ = now + kGrace;
    return !ctx.Err() || now >= *deadline_;
  }

 private:
  static constexpr auto kGrace = std::chrono::milliseconds(250);
  std::optional<Context::Clock::time_point> deadline_;
};

}  // namespace vorlan::os
