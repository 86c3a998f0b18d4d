// Hexadecimal text of byte strings: lower case out, either case in.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::crypto {

// Two lower-case digits per byte.
std::string EncodeHex(std::string_view bytes);

// The bytes of `text`, whose digits may be of either case. The error names
// the first character that is not a digit and its offset, else an odd count.
Result<std::string> DecodeHex(std::string_view text);

}  // namespace vorlan::crypto
