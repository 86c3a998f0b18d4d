/*
 * Words a failed BCrypt call as an Error with its status in hexadecimal.
 */
#include "crypto/windows/bcrypt_error.h"

#include <fmt/format.h>

#include "base/format.h"

namespace vorlan::crypto {

Error BCryptError(std::string_view operation, NTSTATUS status) {
  // NTSTATUS is signed; unsigned, -1073741811 prints as 0xc000000d instead of with a minus sign.
  return Errorf("%s: BCrypt status %s", operation,
                fmt::format("0x{:08x}", static_cast<unsigned long>(status)));
}

}  // namespace vorlan::crypto
