/*
 * Hashes one byte string by running a Sha256 through Create, Update and Finish.
 */
#include "crypto/sha256.h"

#include <utility>

namespace vorlan::crypto {

Result<std::string> Sha256Sum(std::string_view bytes) {
  VORLAN_TRY_ASSIGN(Sha256 digest, Sha256::Create());
  VORLAN_TRY(digest.Update(bytes));
  return std::move(digest).Finish();
}

}  // namespace vorlan::crypto
