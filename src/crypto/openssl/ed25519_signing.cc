/*
 * Makes Ed25519 private keys as PEM text, derives raw public keys from them and signs messages,
 * calling OpenSSL through the table that LoadLibcrypto returns. Deriving and signing both parse
 * the PEM afresh through ReadPrivateKey, so no key is kept between calls. The libcrypto objects
 * sit in unique_ptrs whose deleters go through the same table.
 */
#include "crypto/ed25519_signing.h"

#include <memory>

#include "base/format.h"
#include "crypto/ed25519.h"
#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {
namespace {

// Carries the table because BIO_free is reached through its pointer, not called by name.
struct FreeBio {
  const Libcrypto* library;
  void operator()(BIO* bio) const { library->BIO_free(bio); }
};
struct FreeKeyContext {
  const Libcrypto* library;
  void operator()(EVP_PKEY_CTX* context) const { library->EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;

Result<Key> ReadPrivateKey(const Libcrypto& crypto, std::string_view pem) {
  // The BIO reads `pem` in place without copying it, so the text must outlive the BIO; both last
  // until this function returns.
  const std::unique_ptr<BIO, FreeBio> bio(
      crypto.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), FreeBio{&crypto});
  if (bio == nullptr) return LibraryError(crypto, "read ed25519 private key");
  Key key(crypto.PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), FreeKey{&crypto});
  if (key == nullptr) return LibraryError(crypto, "read ed25519 private key");
  // The PEM reader accepts other key types too, such as RSA. Nothing failed in libcrypto here, so
  // the message is written out rather than taken from its queue.
  if (crypto.EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    return Error("read ed25519 private key: the key is not an Ed25519 key");
  }
  return key;
}

}  // namespace

Result<std::string> GenerateEd25519PrivateKey() {
  VORLAN_TRY_ASSIGN(const Libcrypto* crypto, LoadLibcrypto());
  const std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(
      crypto->EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), FreeKeyContext{crypto});
  // Must start null: keygen then allocates the key itself and stores it here.
  EVP_PKEY* made = nullptr;
  if (context == nullptr || crypto->EVP_PKEY_keygen_init(context.get()) != 1 ||
      crypto->EVP_PKEY_keygen(context.get(), &made) != 1) {
    return LibraryError(*crypto, "generate ed25519 key");
  }
  const Key key(made, FreeKey{crypto});
  const std::unique_ptr<BIO, FreeBio> bio(crypto->BIO_new(crypto->BIO_s_mem()), FreeBio{crypto});
  // With no cipher and no passphrase the key is written unencrypted, so the returned text is
  // itself the secret.
  if (bio == nullptr || crypto->PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0,
                                                         nullptr, nullptr) != 1) {
    return LibraryError(*crypto, "write ed25519 private key");
  }
  // BIO_get_mem_data, which is a macro over BIO_ctrl.
  char* data = nullptr;
  // `data` points into memory the BIO owns, so the bytes are copied into the string before the BIO
  // is freed on return.
  const long size = crypto->BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

Result<std::string> Ed25519PublicKey(std::string_view private_key_pem) {
  VORLAN_TRY_ASSIGN(const Libcrypto* crypto, LoadLibcrypto());
  VORLAN_TRY_ASSIGN(const Key key, ReadPrivateKey(*crypto, private_key_pem));
  std::string public_key(kEd25519PublicKeySize, '\0');
  // Holds the buffer's capacity going in and the length written coming out, hence the check after
  // the call.
  std::size_t size = public_key.size();
  if (crypto->EVP_PKEY_get_raw_public_key(
          key.get(), reinterpret_cast<unsigned char*>(public_key.data()), &size) != 1 ||
      size != kEd25519PublicKeySize) {
    return LibraryError(*crypto, "ed25519 public key");
  }
  return public_key;
}

Result<std::string> SignEd25519(std::string_view private_key_pem, std::string_view message) {
  VORLAN_TRY_ASSIGN(const Libcrypto* crypto, LoadLibcrypto());
  VORLAN_TRY_ASSIGN(const Key key, ReadPrivateKey(*crypto, private_key_pem));
  const std::unique_ptr<EVP_MD_CTX, FreeDigestContext> context(crypto->EVP_MD_CTX_new(),
                                                               FreeDigestContext{crypto});
  // The digest argument is null because Ed25519 does its own hashing; the message then has to be
  // signed in one call, not fed in pieces.
  if (context == nullptr ||
      crypto->EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return LibraryError(*crypto, "ed25519 sign");
  }
  std::string signature(kEd25519SignatureSize, '\0');
  std::size_t size = signature.size();
  // A default string_view has a null data pointer; the literal gives the call a non-null one with
  // length 0.
  const std::string_view tbs = message.empty() ? std::string_view("") : message;
  if (crypto->EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                             &size, reinterpret_cast<const unsigned char*>(tbs.data()),
                             tbs.size()) != 1 ||
      size != kEd25519SignatureSize) {
    return LibraryError(*crypto, "ed25519 sign");
  }
  return signature;
}

}  // namespace vorlan::crypto
