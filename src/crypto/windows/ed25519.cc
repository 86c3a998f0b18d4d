#include "crypto/ed25519.h"

#include <sodium.h>

#include "base/format.h"

namespace vorlan::crypto {
namespace {

const unsigned char* Bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

Result<bool> VerifyEd25519(std::string_view public_key, std::string_view message,
                           std::string_view signature) {
  if (public_key.size() != kEd25519PublicKeySize) {
    return Errorf("ed25519 public key is %d bytes, want %d", public_key.size(),
                  kEd25519PublicKeySize);
  }
  if (signature.size() != kEd25519SignatureSize) return false;
  // Once per process: it picks the implementations for this processor.
  // 1 means it had already started.
  static const int started = ::sodium_init();
  if (started < 0) return Errorf("ed25519 verify: libsodium failed to start");
  // The verify refuses a key that is not a point, one of small order and
  // an unreduced S by itself, all as a signature that does not verify.
  // An empty view may carry no pointer at all; the hash wants one.
  const std::string_view signed_bytes = message.empty() ? std::string_view("") : message;
  return ::crypto_sign_verify_detached(Bytes(signature), Bytes(signed_bytes), signed_bytes.size(),
                                       Bytes(public_key)) == 0;
}

}  // namespace vorlan::crypto
