// libcrypto's entry points. The system's libcrypto is loaded on first use
// rather than linked, so that the commands that verify and hash nothing
// never map it at start-up; a release artifact links its own static one.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "base/error.h"

namespace vorlan::crypto {

// clang-format off
#define VORLAN_LIBCRYPTO_FUNCTIONS(X)                                                    \
  X(ERR_get_error) X(ERR_clear_error) X(ERR_reason_error_string)                         \
  X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_sha256) X(EVP_DigestInit_ex)                \
  X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_DigestVerifyInit) X(EVP_DigestVerify)  \
  X(EVP_DigestSignInit) X(EVP_DigestSign) X(EVP_PKEY_new_raw_public_key)                 \
  X(EVP_PKEY_get_raw_public_key) X(EVP_PKEY_get_base_id) X(EVP_PKEY_free)                \
  X(EVP_PKEY_CTX_new_id) X(EVP_PKEY_CTX_free) X(EVP_PKEY_keygen_init) X(EVP_PKEY_keygen) \
  X(RAND_bytes) X(BIO_new) X(BIO_new_mem_buf) X(BIO_s_mem) X(BIO_ctrl) X(BIO_free)       \
  X(PEM_read_bio_PrivateKey) X(PEM_write_bio_PrivateKey)
// clang-format on

struct Libcrypto {
#define VORLAN_LIBCRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
  VORLAN_LIBCRYPTO_FUNCTIONS(VORLAN_LIBCRYPTO_MEMBER)
#undef VORLAN_LIBCRYPTO_MEMBER
};

// The library, loaded once; the error says why it could not be.
Result<const Libcrypto*> LoadLibcrypto();

// The shared library's file name on this system, where it is loaded.
extern const char* const kLibcryptoName;

// "operation: reason" with the reason libcrypto queued for its last failure.
// The queue is emptied, so that a later failure never shows a stale reason.
Error LibraryError(const Libcrypto& library, std::string_view operation);

// Deleters for what libcrypto hands out; they only exist for objects made
// through a loaded library.
struct FreeDigestContext {
  const Libcrypto* Library;
  void operator()(EVP_MD_CTX* context) const { Library->EVP_MD_CTX_free(context); }
};
struct FreeKey {
  const Libcrypto* Library;
  void operator()(EVP_PKEY* key) const { Library->EVP_PKEY_free(key); }
};

}  // namespace vorlan::crypto
