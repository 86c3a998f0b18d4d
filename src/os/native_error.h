// Errors of the host's file and process calls, worded as "op path: reason"
// with a lower-case reason, and coded kNotFound / kExists where they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::os {

// One failure as the host reports it, in a form the portable code can use.
struct NativeError {
  std::int64_t Value = 0;             // errno on POSIX, a GetLastError() value on Windows
  std::string Text;                   // the reason, lower-case: "no such file or directory"
  ErrorCode Code = ErrorCode::kNone;  // what the program decides on, where it is one of its codes
};

// The host's error `value` (errno on POSIX, GetLastError() on Windows).
NativeError NativeErrorOf(std::int64_t value);
// The calling thread's last error; read it before any other host call.
NativeError LastNativeError();

Error SystemError(std::string_view op, std::string_view path, const NativeError& error);
// For calls naming two paths, such as rename: "op from to: reason".
Error SystemError(std::string_view op, std::string_view from, std::string_view to,
                  const NativeError& error);

}  // namespace vorlan::os
