// Rewrites JSON text, chunk by chunk, so that a strict parser reads its
// strings as Go's encoding/json does: each byte of invalid UTF-8 becomes
// U+FFFD, and so does a \u escape of an unpaired surrogate.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorlan::catalog {

class LenientJSONText {
 public:
  // The repaired text of `chunk`, valid until the next call. A sequence cut
  // off at the end of a chunk is held back for the next one unless `last`.
  std::span<char> Repair(std::span<char> chunk, bool last);

 private:
  std::string carry_;
  std::string input_;
  std::string output_;
};

}  // namespace vorlan::catalog
