// SHA-256 digests, fed in pieces or over one byte string at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

inline constexpr std::size_t kSha256Size = 32;

// A digest over bytes that arrive in chunks, such as a download streamed to
// disk: the result equals Sha256Sum of the chunks joined.
class Sha256 {
 public:
  static Result<Sha256> Create();

  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  Status Update(std::string_view bytes);
  // The kSha256Size bytes of the digest. The object is spent afterwards:
  // a further Update or Finish fails.
  Result<std::string> Finish() &&;

 private:
  struct State;  // the backend's hashing context
  explicit Sha256(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// The kSha256Size bytes of the digest of `bytes`.
Result<std::string> Sha256Sum(std::string_view bytes);

}  // namespace vorlan::crypto
