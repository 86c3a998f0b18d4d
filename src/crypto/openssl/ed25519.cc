#include "crypto/ed25519.h"

#include <openssl/evp.h>

#include <memory>

#include "base/format.h"
#include "crypto/openssl/library_error.h"

namespace vorlan::crypto {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { ::EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { ::EVP_MD_CTX_free(context); }
};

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

  // Only the length is checked here: the point is decoded by the verify.
  const std::unique_ptr<EVP_PKEY, FreeKey> key(::EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, Bytes(public_key), public_key.size()));
  if (key == nullptr) return LibraryError("ed25519 public key");
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(::EVP_MD_CTX_new());
  if (context == nullptr ||
      ::EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return LibraryError("ed25519 verify");
  }
  // An empty view may carry no pointer at all; libcrypto wants one.
  const std::string_view tbs = message.empty() ? std::string_view("") : message;
  switch (::EVP_DigestVerify(context.get(), Bytes(signature), signature.size(), Bytes(tbs),
                             tbs.size())) {
    case 1: return true;
    case 0: DiscardLibraryErrors(); return false;
    default: return LibraryError("ed25519 verify");
  }
}

}  // namespace vorlan::crypto
