// The signing half of Ed25519, for the release tool and the tests that
// make releases; the program itself only verifies.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

// A new private key as PKCS #8 PEM text, the form `openssl genpkey
// -algorithm ed25519` writes.
Result<std::string> GenerateEd25519PrivateKey();

// The 32-byte public key of the PEM private key `private_key_pem`.
Result<std::string> Ed25519PublicKey(std::string_view private_key_pem);

// The 64-byte signature of `message` under `private_key_pem`.
Result<std::string> SignEd25519(std::string_view private_key_pem, std::string_view message);

}  // namespace vorlan::crypto
