// For operations that report what they did even when they fail (a removal
// that changed the file and then failed, a write that may have changed it).
#pragma once

#include "base/error.h"

namespace vorlan {

template <class T>
struct [[nodiscard]] Outcome {
  T value{};
  Status status;

  bool succeeded() const { return status.has_value(); }
  const Error& error() const { return status.error(); }
};

}  // namespace vorlan
