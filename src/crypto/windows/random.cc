/*
 * Fills a buffer from the random generator Windows prefers, in as many calls as its size needs.
 */
#include "crypto/random.h"

// bcrypt.h needs the types of windows.h.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "crypto/windows/bcrypt_error.h"

namespace vorlan::crypto {

Status FillRandom(std::span<char> buffer) {
  // BCryptGenRandom counts in ULONG.
  constexpr std::size_t kMaxChunk = std::numeric_limits<ULONG>::max();
  while (!buffer.empty()) {
    // A 5 GiB buffer takes two rounds: 4294967295 bytes, then 1073741825.
    const std::size_t chunk = std::min(buffer.size(), kMaxChunk);
    // The algorithm handle must be null when the flag asks for the system's preferred generator.
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(buffer.data()),
                          static_cast<ULONG>(chunk), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return BCryptError("read random bytes", status);
    buffer = buffer.subspan(chunk);
  }
  return Ok();
}

}  // namespace vorlan::crypto
