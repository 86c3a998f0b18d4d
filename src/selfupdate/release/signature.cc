/*
 * Verifies an Ed25519 signature over the raw manifest bytes, with the built-in key or one the
 * caller passes, and refuses keys and signatures of the wrong length first.
 */
#include "crypto/ed25519.h"
#include "selfupdate/release/keys.h"
#include "selfupdate/release/manifest.h"

namespace vorlan::selfupdate {

Status VerifyManifest(std::string_view payload, std::string_view signature) {
  return verifyManifestWithKey(manifestPublicKey(), payload, signature);
}

Status verifyManifestWithKey(std::string_view publicKey, std::string_view payload,
                             std::string_view signature) {
  if (publicKey.size() != crypto::kEd25519PublicKeySize) {
    return Error("invalid manifest public key");
  }
  if (signature.size() != crypto::kEd25519SignatureSize) return Error("invalid manifest signature");
  // An error here is the library's, not a verdict on the signature.
  VORLAN_TRY_ASSIGN(const bool valid, crypto::VerifyEd25519(publicKey, payload, signature));
  // Same message as for a wrong length, so callers cannot tell the two apart by it.
  if (!valid) return Error("invalid manifest signature");
  return Ok();
}

}  // namespace vorlan::selfupdate
