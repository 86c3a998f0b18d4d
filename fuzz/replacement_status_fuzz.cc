// Status files of a self-update, as the next start reads them beside the
// executable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "selfupdate/replacement_status.h"

using vorlan::fuzz::Check;
using vorlan::selfupdate::decodeReplacementStatus;
using vorlan::selfupdate::encodeReplacementStatus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto status = decodeReplacementStatus(text);
  if (!status) return 0;
  const auto again = decodeReplacementStatus(encodeReplacementStatus(*status));
  Check(again && *again == *status, "a status read is written so that it reads back the same");
  return 0;
}
