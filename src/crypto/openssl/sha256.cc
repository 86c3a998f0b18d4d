#include "crypto/sha256.h"

#include <openssl/evp.h>

#include <utility>

#include "base/format.h"
#include "crypto/openssl/library_error.h"

namespace vorlan::crypto {

struct Sha256::State {
  struct Free {
    void operator()(EVP_MD_CTX* hashing) const { ::EVP_MD_CTX_free(hashing); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context;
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
  state->context.reset(::EVP_MD_CTX_new());
  if (state->context == nullptr ||
      ::EVP_DigestInit_ex(state->context.get(), ::EVP_sha256(), nullptr) != 1) {
    return LibraryError("sha256");
  }
  return Sha256(std::move(state));
}

Status Sha256::Update(std::string_view bytes) {
  if (state_ == nullptr) return Spent();
  if (::EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
    return LibraryError("sha256");
  }
  return Ok();
}

Result<std::string> Sha256::Finish() && {
  if (state_ == nullptr) return Spent();
  const std::unique_ptr<State> state = std::move(state_);
  unsigned char digest[kSha256Size];
  unsigned int size = 0;
  if (::EVP_DigestFinal_ex(state->context.get(), digest, &size) != 1) {
    return LibraryError("sha256");
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace vorlan::crypto
