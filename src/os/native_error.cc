#include "os/native_error.h"

#include <utility>

namespace vorlan::os {

Error SystemError(std::string_view op, std::string_view path, const NativeError& error) {
  std::string message(op);
  message.append(" ").append(path).append(": ").append(error.Text);
  return Error::WithCode(error.Code, std::move(message));
}

Error SystemError(std::string_view op, std::string_view from, std::string_view to,
                  const NativeError& error) {
  std::string message(op);
  message.append(" ").append(from).append(" ").append(to).append(": ").append(error.Text);
  return Error::WithCode(error.Code, std::move(message));
}

}  // namespace vorlan::os
