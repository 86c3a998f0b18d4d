// Status files of a self-update, as the next start reads them beside the
// executable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "selfupdate/replacement_status.h"

using vorlan::fuzz::Check;
using vorlan::selfupdate::decodeReplacementStatus;
using vorlan::selfupdate::encodeReplacementStatus;
using vorlan::selfupdate::kMaxStatusBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto status = decodeReplacementStatus(text);
  if (!status) return 0;
  Check(size <= kMaxStatusBytes, "a status larger than the bound is refused");
  // The bound is the file's, whitespace included: up to it the same
  // status, one byte past it none.
  std::string padded(text);
  padded.resize(kMaxStatusBytes, ' ');
  const auto at_bound = decodeReplacementStatus(padded);
  Check(at_bound && *at_bound == *status, "a status padded to the bound reads the same");
  padded.push_back(' ');
  Check(!decodeReplacementStatus(padded), "a status padded past the bound is refused");
  const std::string encoded = encodeReplacementStatus(*status);
  // Escapes may make the written form longer than what was read.
  if (encoded.size() > kMaxStatusBytes) return 0;
  const auto again = decodeReplacementStatus(encoded);
  Check(again && *again == *status, "a status read is written so that it reads back the same");
  return 0;
}
