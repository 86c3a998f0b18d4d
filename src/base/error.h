// Errors as values: an immutable node with a message, an optional wrapped
// cause, an optional code and an optional typed payload. Copies share the
// node, so passing errors around is cheap.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace vorlan {

// A small set of conditions that callers decide on. Message text is never
// load-bearing; these codes and the payload types are.
enum class ErrorCode {
  kNone,
  kNotFound,            // a file or directory does not exist
  kExists,              // a file that had to be created exists already
  kExecutableNotFound,  // a program is not on the search path
  kCancelled,           // the context was cancelled
  kDeadlineExceeded,    // the context's deadline passed
  kEndOfInput,          // a reader reached its end
};

class Error {
 public:
  // A plain error with a message and nothing else.
  explicit Error(std::string message);

  static Error WithCode(ErrorCode code, std::string message);

  // An error whose message is `message` and whose chain continues with
  // `cause` (the cause's message is usually already part of `message`).
  static Error Wrap(std::string message, Error cause);

  // An error carrying a typed payload that As<T> finds again.
  template <class Payload>
  static Error WithPayload(Payload payload, std::string message,
                           std::optional<Error> cause = std::nullopt) {
    Error error(std::move(message));
    error.node_->payload = std::make_shared<const Payload>(std::move(payload));
    error.node_->payload_type = &typeid(Payload);
    if (cause) error.node_->cause = std::make_shared<const Error>(*cause);
    return error;
  }

  const std::string& Message() const { return node_->message; }
  ErrorCode Code() const { return node_->code; }
  const Error* Cause() const { return node_->cause.get(); }

  // The payload of this node only (As<T> walks the chain).
  template <class Payload>
  const Payload* PayloadIf() const {
    if (node_->payload_type == nullptr || *node_->payload_type != typeid(Payload)) {
      return nullptr;
    }
    return static_cast<const Payload*>(node_->payload.get());
  }

 private:
  struct Node {
    std::string message;
    ErrorCode code = ErrorCode::kNone;
    std::shared_ptr<const Error> cause;
    std::shared_ptr<const void> payload;
    const std::type_info* payload_type = nullptr;
  };
  std::shared_ptr<Node> node_;
};

// True when `error` or any error in its cause chain carries `code`.
bool Is(const Error& error, ErrorCode code);

// The first payload of type T in the chain, or null.
template <class T>
const T* As(const Error& error) {
  for (const Error* node = &error; node != nullptr; node = node->Cause()) {
    if (const T* payload = node->PayloadIf<T>()) return payload;
  }
  return nullptr;
}

// True for a context that was cancelled or ran past its deadline.
inline bool IsContextError(const Error& error) {
  return Is(error, ErrorCode::kCancelled) || Is(error, ErrorCode::kDeadlineExceeded);
}

// Result<T> must be looked at: g++ 12 ignores [[nodiscard]] on an alias, so
// this is a class of its own.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(Error error) : std::expected<T, Error>(std::unexpect, std::move(error)) {}    // NOLINT
  Result(std::unexpected<Error> error) : std::expected<T, Error>(std::move(error)) {}  // NOLINT
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace vorlan

#define VORLAN_CONCAT_INNER(a, b) a##b
#define VORLAN_CONCAT(a, b) VORLAN_CONCAT_INNER(a, b)

// Returns the error of `expr` from the enclosing function.
#define VORLAN_TRY(expr)                           \
  do {                                             \
    auto vorlan_try_result = (expr);               \
    if (!vorlan_try_result) {                      \
      return std::move(vorlan_try_result).error(); \
    }                                              \
  } while (false)

// `VORLAN_TRY_ASSIGN(auto value, Compute());` declares (or assigns) `value`
// from the result of the call, or returns its error.
#define VORLAN_TRY_ASSIGN(lhs, expr) \
  VORLAN_TRY_ASSIGN_IMPL(VORLAN_CONCAT(vorlan_try_result_, __LINE__), lhs, expr)
#define VORLAN_TRY_ASSIGN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                           \
  if (!tmp) return std::move(tmp).error();     \
  lhs = std::move(*tmp)
