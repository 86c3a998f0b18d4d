/*
 * Computes SHA-256 in pieces with the Windows BCrypt API. Create opens the algorithm and a hash on
 * it, Update feeds the hash and Finish takes the state out of the object. A null state_ therefore
 * marks a digest that is finished or moved from, and both calls check it first.
 */
#include "crypto/sha256.h"

// bcrypt.h needs the types of windows.h.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "base/format.h"
#include "crypto/windows/bcrypt_error.h"

namespace vorlan::crypto {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() = default;
  // A copy would close the same two handles a second time.
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // Either handle may still be null when Create fails part way. The hash goes first because it
    // was made from the algorithm.
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

namespace {

Error Spent() { return Errorf("sha256: digest already finished"); }

}  // namespace

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256> Sha256::Create() {
  auto state = std::make_unique<State>();
  NTSTATUS status =
      ::BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) return BCryptError("sha256", status);
  // With no buffer given for the hash object, BCrypt allocates and frees that memory itself.
  status = ::BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) return BCryptError("sha256", status);
  return Sha256(std::move(state));
}

Status Sha256::Update(std::string_view bytes) {
  if (state_ == nullptr) return Spent();
  // BCryptHashData counts in ULONG.
  constexpr std::size_t kMaxChunk = std::numeric_limits<ULONG>::max();
  // Empty input skips the loop and succeeds without a call.
  while (!bytes.empty()) {
    const std::size_t chunk = std::min(bytes.size(), kMaxChunk);
    const NTSTATUS status =
        ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                         static_cast<ULONG>(chunk), 0);
    if (!BCRYPT_SUCCESS(status)) return BCryptError("sha256", status);
    bytes.remove_prefix(chunk);
  }
  return Ok();
}

Result<std::string> Sha256::Finish() && {
  if (state_ == nullptr) return Spent();
  // Taking the state out first spends the object even if the call below fails, and closes both
  // handles on return.
  const std::unique_ptr<State> state = std::move(state_);
  std::string digest(kSha256Size, '\0');
  // The size passed must equal the hash length, which is why the string is made kSha256Size long
  // beforehand.
  const NTSTATUS status = ::BCryptFinishHash(state->hash, reinterpret_cast<PUCHAR>(digest.data()),
                                             static_cast<ULONG>(digest.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return BCryptError("sha256", status);
  return digest;
}

}  // namespace vorlan::crypto
