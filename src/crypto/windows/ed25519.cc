#include <sodium.h>

#include "base/format.h"
#include "crypto/ed25519_backend.h"

namespace vorlan::crypto {
namespace {

const unsigned char* Bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

Result<bool> verifyEd25519Sized(std::string_view public_key, std::string_view message,
                                std::string_view signature) {
  // Once per process: it picks the implementations for this processor.
  // 1 means it had already started.
  static const int started = ::sodium_init();
  if (started < 0) return Errorf("ed25519 verify: libsodium failed to start");
  // The verify refuses a key that is not a point, one of small order and
  // an unreduced S by itself, all as a signature that does not verify.
  return ::crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(),
                                       Bytes(public_key)) == 0;
}

}  // namespace vorlan::crypto
