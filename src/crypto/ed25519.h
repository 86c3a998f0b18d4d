// Ed25519 signature verification as RFC 8032 defines it: plain Ed25519,
// no pre-hashing, no context string.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// Whether `signature` is a valid signature of `message` under `public_key`.
// A key of the wrong size is an error, as the key is the caller's own; a
// signature of the wrong size, a key that is not a point of the curve, or
// a signature whose scalar is not reduced simply does not verify. Keys of
// small order and keys whose coordinate is not reduced are accepted by some
// backends and refused by others; nothing may depend on either.
Result<bool> VerifyEd25519(std::string_view public_key, std::string_view message,
                           std::string_view signature);

}  // namespace vorlan::crypto
