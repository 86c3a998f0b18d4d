#include <errno.h>

#include <system_error>

#include "os/native_error.h"

namespace vorlan::os {
namespace {

ErrorCode CodeFor(std::int64_t error_number) {
  switch (error_number) {
    case ENOENT: return ErrorCode::kNotFound;
    case EEXIST: return ErrorCode::kExists;
    default: return ErrorCode::kNone;
  }
}

}  // namespace

NativeError NativeErrorOf(std::int64_t value) {
  // The C library's text ("No such file or directory"), first letter lowered.
  std::string text = std::generic_category().message(static_cast<int>(value));
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return {value, std::move(text), CodeFor(value)};
}

NativeError LastNativeError() { return NativeErrorOf(errno); }

}  // namespace vorlan::os
