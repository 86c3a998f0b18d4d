// Everything a reader gives until its end, read a thousand bytes at a time
// as a caller of a response body reads it.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/io.h"

namespace vorlan::test_support {

inline Result<std::string> ReadAll(Reader& body) {
  std::string text;
  char buffer[1000];
  for (;;) {
    Result<std::size_t> count = body.Read(buffer);
    if (!count) {
      if (Is(count.error(), ErrorCode::kEndOfInput)) return text;
      return count.error();
    }
    text.append(buffer, *count);
  }
}

}  // namespace vorlan::test_support
