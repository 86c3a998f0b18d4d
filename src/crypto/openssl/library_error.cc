#include "crypto/openssl/library_error.h"

#include <openssl/err.h>

#include "base/format.h"

namespace vorlan::crypto {

Error LibraryError(std::string_view operation) {
  // The earliest entry is the cause; later ones only add where it surfaced.
  const unsigned long code = ::ERR_get_error();
  ::ERR_clear_error();
  if (code == 0) return Errorf("%s: libcrypto gave no reason", operation);
  if (const char* reason = ::ERR_reason_error_string(code)) {
    return Errorf("%s: %s", operation, reason);
  }
  return Errorf("%s: libcrypto error %d", operation, code);
}

void DiscardLibraryErrors() { ::ERR_clear_error(); }

}  // namespace vorlan::crypto
