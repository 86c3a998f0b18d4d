#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {

// The soname of OpenSSL 3's libcrypto.
const char* const kLibcryptoName = "libcrypto.so.3";

}  // namespace vorlan::crypto
