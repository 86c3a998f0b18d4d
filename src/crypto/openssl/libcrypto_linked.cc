#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {

Result<const Libcrypto*> LoadLibcrypto() {
  static const Libcrypto library = [] {
    Libcrypto linked;
#define VORLAN_LIBCRYPTO_LINK(name) linked.name = &::name;
    VORLAN_LIBCRYPTO_FUNCTIONS(VORLAN_LIBCRYPTO_LINK)
#undef VORLAN_LIBCRYPTO_LINK
    return linked;
  }();
  return &library;
}

}  // namespace vorlan::crypto
