#include "crypto/ed25519_backend.h"

#include <memory>

#include "base/format.h"
#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {
namespace {

const unsigned char* Bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

Result<bool> verifyEd25519Sized(std::string_view public_key, std::string_view message,
                                std::string_view signature) {
  VORLAN_TRY_ASSIGN(const Libcrypto* crypto, LoadLibcrypto());

  // Only the length is checked here: the point is decoded by the verify.
  const std::unique_ptr<EVP_PKEY, FreeKey> key(
      crypto->EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(public_key),
                                          public_key.size()),
      FreeKey{crypto});
  if (key == nullptr) return LibraryError(*crypto, "ed25519 public key");
  const std::unique_ptr<EVP_MD_CTX, FreeDigestContext> context(crypto->EVP_MD_CTX_new(),
                                                               FreeDigestContext{crypto});
  if (context == nullptr ||
      crypto->EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return LibraryError(*crypto, "ed25519 verify");
  }
  switch (crypto->EVP_DigestVerify(context.get(), Bytes(signature), signature.size(),
                                   Bytes(message), message.size())) {
    case 1: return true;
    // A signature that does not verify is an answer: its queued reasons
    // must not reach a later error.
    case 0: crypto->ERR_clear_error(); return false;
    default: return LibraryError(*crypto, "ed25519 verify");
  }
}

}  // namespace vorlan::crypto
