// GoogleTest matchers for Result and Status: IsOk(), HasValue(v) and
// ErrorIs(message), which compares the error's exact text.
#pragma once

#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "base/error.h"

namespace vorlan {

// Failure messages show the error's text rather than the bytes of the object.
template <class T>
void PrintTo(const Result<T>& result, std::ostream* os) {
  if (result.has_value()) {
    *os << "success";
  } else {
    *os << "error \"" << result.error().Message() << "\"";
  }
}

}  // namespace vorlan

namespace vorlan::test_support {

MATCHER(IsOk, "succeeds") {
  if (arg.has_value()) return true;
  *result_listener << "failed with \"" << arg.error().Message() << "\"";
  return false;
}

MATCHER_P(HasValue, expected, "succeeds with " + ::testing::PrintToString(expected)) {
  if (!arg.has_value()) {
    *result_listener << "failed with \"" << arg.error().Message() << "\"";
    return false;
  }
  return ::testing::ExplainMatchResult(::testing::Eq(expected), *arg, result_listener);
}

MATCHER_P(ErrorIs, message, "fails with \"" + std::string(message) + "\"") {
  if (arg.has_value()) {
    *result_listener << "succeeded";
    return false;
  }
  *result_listener << "failed with \"" << arg.error().Message() << "\"";
  return arg.error().Message() == std::string(message);
}

}  // namespace vorlan::test_support
