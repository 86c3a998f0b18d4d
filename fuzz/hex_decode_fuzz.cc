// Hexadecimal decoding of arbitrary text. A success must be half as long as
// the text and encode back to it in lower case; a failure must be one line;
// and any bytes, encoded, must decode back to themselves.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorlan::crypto::DecodeHex;
  using vorlan::crypto::EncodeHex;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const vorlan::Result<std::string> decoded = DecodeHex(input);
  if (decoded) {
    std::string lower(input);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (decoded->size() * 2 != size || EncodeHex(*decoded) != lower) __builtin_trap();
  } else {
    const std::string& message = decoded.error().Message();
    if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
  }

  const vorlan::Result<std::string> round_trip = DecodeHex(EncodeHex(input));
  if (!round_trip || *round_trip != input) __builtin_trap();
  return 0;
}
