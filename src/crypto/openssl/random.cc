/*
 * Fills a buffer from libcrypto's random generator, in as many calls as its size needs.
 */
#include "crypto/random.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {

Status FillRandom(std::span<char> buffer) {
  VORLAN_TRY_ASSIGN(const Libcrypto* crypto, LoadLibcrypto());
  // RAND_bytes counts in int.
  constexpr std::size_t kMaxChunk = std::numeric_limits<int>::max();
  while (!buffer.empty()) {
    // With a 32-bit int, a 3 GiB buffer takes two rounds: 2147483647 bytes, then the remaining
    // 1073741825.
    const std::size_t chunk = std::min(buffer.size(), kMaxChunk);
    if (crypto->RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()),
                           static_cast<int>(chunk)) != 1) {
      return LibraryError(*crypto, "read random bytes");
    }
    buffer = buffer.subspan(chunk);
  }
  return Ok();
}

}  // namespace vorlan::crypto
