#include <openssl/crypto.h>

#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {
namespace {

Result<Libcrypto> Link() {
  Libcrypto library;
#define VORLAN_LIBCRYPTO_LINK(name) library.name = &::name;
  VORLAN_LIBCRYPTO_FUNCTIONS(VORLAN_LIBCRYPTO_LINK)
#undef VORLAN_LIBCRYPTO_LINK
  // What the library's first fetch would do; it also probes the processor,
  // which the x86-64 artifact leaves out of its start-up
  // (cmake/Dependencies.cmake).
  if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) != 1) {
    return LibraryError(library, "initialise libcrypto");
  }
  return library;
}

}  // namespace

Result<const Libcrypto*> LoadLibcrypto() {
  static const Result<Libcrypto> library = Link();
  if (!library) return library.error();
  return &*library;
}

}  // namespace vorlan::crypto
