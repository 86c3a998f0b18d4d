// libcrypto's failures as errors of this program.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

// "operation: reason" with the reason libcrypto queued for its last failure.
// The queue is emptied, so that a later failure never shows a stale reason.
Error LibraryError(std::string_view operation);

// Forgets queued reasons of a failure that is an answer, not an error (a
// signature that does not verify).
void DiscardLibraryErrors();

}  // namespace vorlan::crypto
