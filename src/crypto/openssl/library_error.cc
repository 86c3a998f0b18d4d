#include "base/format.h"
#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {

Error LibraryError(const Libcrypto& library, std::string_view operation) {
  // The earliest entry is the cause; later ones only add where it surfaced.
  const unsigned long code = library.ERR_get_error();
  library.ERR_clear_error();
  if (code == 0) return Errorf("%s: libcrypto gave no reason", operation);
  if (const char* reason = library.ERR_reason_error_string(code)) {
    return Errorf("%s: %s", operation, reason);
  }
  return Errorf("%s: libcrypto error %d", operation, code);
}

}  // namespace vorlan::crypto
