// For operations that report what they did even when they fail (a removal
// that changed the file and then failed, a write that may have changed it).
#pragma once

#include "base/error.h"

namespace vorlan {

template <class T>
struct [[nodiscard]] Outcome {
  T Value{};
  Status Done;  // how it ended

  bool succeeded() const { return Done.has_value(); }
  const Error& error() const { return Done.error(); }
};

}  // namespace vorlan
