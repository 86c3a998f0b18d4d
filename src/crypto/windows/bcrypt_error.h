// Failures of the Windows cryptography API as the program's errors.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

// "`operation`: BCrypt status 0x…" for a failed call's NTSTATUS.
Error BCryptError(std::string_view operation, NTSTATUS status);

}  // namespace vorlan::crypto
