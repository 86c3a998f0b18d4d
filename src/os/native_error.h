// Errors of the host's file and process calls, worded as "op path: reason"
// with a lower-case reason, and coded kNotFound / kExists where they are.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vorlan::os {

// `error_number` is the host's error number (errno on POSIX).
Error SystemError(std::string_view op, std::string_view path, int error_number);
// For calls naming two paths, such as rename: "op from to: reason".
Error SystemError(std::string_view op, std::string_view from, std::string_view to,
                  int error_number);

// The reason text alone, lower-case ("no such file or directory").
std::string SystemErrorText(int error_number);

}  // namespace vorlan::os
