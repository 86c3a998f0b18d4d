/*
 * Builds error nodes and walks the cause chain from the outermost error inward, stopping at the
 * first matching code.
 */
#include "base/error.h"

namespace vorlan {

Error::Error(std::string message) : node_(std::make_shared<Node>()) {
  node_->message = std::move(message);
}

Error Error::WithCode(ErrorCode code, std::string message) {
  Error error(std::move(message));
  // The node is not shared yet, so this write cannot show through another copy.
  error.node_->code = code;
  return error;
}

Error Error::Wrap(std::string message, Error cause) {
  Error error(std::move(message));
  error.node_->cause = std::make_shared<const Error>(std::move(cause));
  return error;
}

bool Is(const Error& error, ErrorCode code) {
  for (const Error* node = &error; node != nullptr; node = node->Cause()) {
    if (node->Code() == code) return true;
  }
  return false;
}

}  // namespace vorlan
