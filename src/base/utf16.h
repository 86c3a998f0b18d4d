// UTF-16 text in bytes of either order, converted strictly to and from
// the program's UTF-8: a user's file in UTF-16 must come back as it was.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::text {

enum class ByteOrder { kLittleEndian, kBigEndian };

// The UTF-8 text of `bytes`; fails on an odd number of bytes and on a
// surrogate without its partner.
Result<std::string> DecodeUTF16(std::string_view bytes, ByteOrder order);

// The UTF-16 bytes of `utf8`, which must be valid UTF-8.
Result<std::string> EncodeUTF16(std::string_view utf8, ByteOrder order);

}  // namespace vorlan::text
