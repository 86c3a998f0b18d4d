// Bytes from the operating system's cryptographic random source, for names
// and tokens that must not be guessed.
#pragma once

#include <span>

#include "base/error.h"

namespace vorlan::crypto {

// Fills the whole of `buffer`; on failure its content is unspecified.
Status FillRandom(std::span<char> buffer);

}  // namespace vorlan::crypto
