// What each backend supplies for Ed25519: the verify itself, once the
// sizes are known to be right.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

// `public_key` and `signature` have their sizes; `message` carries a
// pointer even when empty.
Result<bool> verifyEd25519Sized(std::string_view public_key, std::string_view message,
                                std::string_view signature);

}  // namespace vorlan::crypto
