#include "crypto/ed25519.h"

#include "base/format.h"
#include "crypto/ed25519_backend.h"

namespace vorlan::crypto {

Result<bool> VerifyEd25519(std::string_view public_key, std::string_view message,
                           std::string_view signature) {
  if (public_key.size() != kEd25519PublicKeySize) {
    return Errorf("ed25519 public key is %d bytes, want %d", public_key.size(),
                  kEd25519PublicKeySize);
  }
  if (signature.size() != kEd25519SignatureSize) return false;
  // An empty view may carry no pointer at all; the backends want one.
  return verifyEd25519Sized(public_key, message.empty() ? std::string_view("") : message,
                            signature);
}

}  // namespace vorlan::crypto
