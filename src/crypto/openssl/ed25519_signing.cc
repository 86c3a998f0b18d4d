#include "crypto/ed25519_signing.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "base/format.h"
#include "crypto/ed25519.h"
#include "crypto/openssl/library_error.h"

namespace vorlan::crypto {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { ::EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { ::EVP_MD_CTX_free(context); }
};
struct FreeBio {
  void operator()(BIO* bio) const { ::BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;

Result<Key> ReadPrivateKey(std::string_view pem) {
  const std::unique_ptr<BIO, FreeBio> bio(
      ::BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (bio == nullptr) return LibraryError("read ed25519 private key");
  Key key(::PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (key == nullptr) return LibraryError("read ed25519 private key");
  if (::EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    return Error("read ed25519 private key: the key is not an Ed25519 key");
  }
  return key;
}

}  // namespace

Result<std::string> GenerateEd25519PrivateKey() {
  const Key key(::EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (key == nullptr) return LibraryError("generate ed25519 key");
  const std::unique_ptr<BIO, FreeBio> bio(::BIO_new(::BIO_s_mem()));
  if (bio == nullptr || ::PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0,
                                                   nullptr, nullptr) != 1) {
    return LibraryError("write ed25519 private key");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

Result<std::string> Ed25519PublicKey(std::string_view private_key_pem) {
  VORLAN_TRY_ASSIGN(const Key key, ReadPrivateKey(private_key_pem));
  std::string public_key(kEd25519PublicKeySize, '\0');
  std::size_t size = public_key.size();
  if (::EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()),
                                    &size) != 1 ||
      size != kEd25519PublicKeySize) {
    return LibraryError("ed25519 public key");
  }
  return public_key;
}

Result<std::string> SignEd25519(std::string_view private_key_pem, std::string_view message) {
  VORLAN_TRY_ASSIGN(const Key key, ReadPrivateKey(private_key_pem));
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(::EVP_MD_CTX_new());
  if (context == nullptr ||
      ::EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return LibraryError("ed25519 sign");
  }
  std::string signature(kEd25519SignatureSize, '\0');
  std::size_t size = signature.size();
  const std::string_view tbs = message.empty() ? std::string_view("") : message;
  if (::EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(tbs.data()), tbs.size()) != 1 ||
      size != kEd25519SignatureSize) {
    return LibraryError("ed25519 sign");
  }
  return signature;
}

}  // namespace vorlan::crypto
