/*
 * Computes SHA-256 in pieces with an OpenSSL digest context. Create allocates and initialises the
 * context, Update feeds it and Finish takes it out of the object. A null state_ therefore marks a
 * digest that is finished or moved from, and both calls check it first.
 */
#include "crypto/sha256.h"

#include <utility>

#include "base/format.h"
#include "crypto/openssl/libcrypto.h"

namespace vorlan::crypto {

struct Sha256::State {
  const Libcrypto* crypto;
  std::unique_ptr<EVP_MD_CTX, FreeDigestContext> context;
};

namespace {

Error Spent() { return Errorf("sha256: digest already finished"); }

}  // namespace

// These members are defined here because destroying a unique_ptr<State> needs the complete State,
// which the header only declares.
Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256> Sha256::Create() {
  VORLAN_TRY_ASSIGN(const Libcrypto* crypto, LoadLibcrypto());
  auto state =
      std::make_unique<State>(State{crypto, {crypto->EVP_MD_CTX_new(), FreeDigestContext{crypto}}});
  if (state->context == nullptr ||
      crypto->EVP_DigestInit_ex(state->context.get(), crypto->EVP_sha256(), nullptr) != 1) {
    return LibraryError(*crypto, "sha256");
  }
  return Sha256(std::move(state));
}

Status Sha256::Update(std::string_view bytes) {
  if (state_ == nullptr) return Spent();
  if (state_->crypto->EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
    return LibraryError(*state_->crypto, "sha256");
  }
  return Ok();
}

Result<std::string> Sha256::Finish() && {
  if (state_ == nullptr) return Spent();
  // Taking the state out first spends the object even if the final call fails, and frees the
  // context on return.
  const std::unique_ptr<State> state = std::move(state_);
  unsigned char digest[kSha256Size];
  unsigned int size = 0;
  if (state->crypto->EVP_DigestFinal_ex(state->context.get(), digest, &size) != 1) {
    return LibraryError(*state->crypto, "sha256");
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace vorlan::crypto
