/*
 * Decodes the build's hexadecimal release key setting to raw bytes, giving an empty string instead
 * of an error.
 */
#include "selfupdate/release/keys.h"

#include "crypto/ed25519.h"
#include "crypto/hex.h"
#include "vorlan/build_settings.h"

namespace vorlan::selfupdate {

std::string manifestPublicKey() { return decodeReleaseKey(settings::kReleasePublicKey); }

std::string decodeReleaseKey(std::string_view hex) {
  // Valid hexadecimal of another length would otherwise decode to a key of the wrong size.
  if (hex.size() != 2 * crypto::kEd25519PublicKeySize) return {};
  Result<std::string> key = crypto::DecodeHex(hex);
  return key ? *key : std::string();
}

}  // namespace vorlan::selfupdate
