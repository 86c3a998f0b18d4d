#include <errno.h>
#include <string.h>

#include "os/native_error.h"

namespace vorlan::os {
namespace {

ErrorCode CodeFor(int error_number) {
  switch (error_number) {
    case ENOENT: return ErrorCode::kNotFound;
    case EEXIST: return ErrorCode::kExists;
    default: return ErrorCode::kNone;
  }
}

}  // namespace

std::string SystemErrorText(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  std::string text = strerror_r(error_number, buffer, sizeof buffer);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error SystemError(std::string_view op, std::string_view path, int error_number) {
  std::string message(op);
  message.append(" ").append(path).append(": ").append(SystemErrorText(error_number));
  return Error::WithCode(CodeFor(error_number), std::move(message));
}

Error SystemError(std::string_view op, std::string_view from, std::string_view to,
                  int error_number) {
  std::string message(op);
  message.append(" ").append(from).append(" ").append(to).append(": ");
  message.append(SystemErrorText(error_number));
  return Error::WithCode(CodeFor(error_number), std::move(message));
}

}  // namespace vorlan::os
