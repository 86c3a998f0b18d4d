// Hands the events of the parser to a sink with three operations:
//   OnValue(Type, std::string* text)  a scalar, or the start of an object or array
//   OnKey(std::string& name)          the name of the member whose value follows
//   OnEnd()                           the innermost object or array ends
// and refuses nesting deeper than kMaxDepth. Only the
// readers of this folder include it.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/parse_failure_internal.h"
#include "json/value.h"

namespace vorlan::json::internal {

inline constexpr std::size_t kMaxDepth = 10000;

// Whether anything but white space may follow the value.
enum class Trailing { kAllowed, kRefused };

template <class Sink>
class SaxAdapter {
 public:
  using json = nlohmann::json;

  explicit SaxAdapter(Sink& sink) : sink_(sink) {}

  bool null() { return Scalar(Type::kNull); }
  bool boolean(bool) { return Scalar(Type::kBoolean); }
  bool number_integer(json::number_integer_t) { return Scalar(Type::kNumber); }
  bool number_unsigned(json::number_unsigned_t) { return Scalar(Type::kNumber); }
  bool number_float(json::number_float_t, const json::string_t&) { return Scalar(Type::kNumber); }
  bool string(json::string_t& value) {
    sink_.OnValue(Type::kString, &value);
    return true;
  }
  bool binary(json::binary_t&) { return true; }  // never in JSON text
  bool start_object(std::size_t) { return OpenContainer(Type::kObject); }
  bool start_array(std::size_t) { return OpenContainer(Type::kArray); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(json::string_t& name) {
    sink_.OnKey(name);
    return true;
  }
  bool parse_error(std::size_t read, const std::string&, const nlohmann::detail::exception& error) {
    failure_ = FailureOf(read, error);
    return false;
  }

  const std::optional<Failure>& failure() const { return failure_; }

 private:
  bool Scalar(Type type) {
    sink_.OnValue(type, nullptr);
    return true;
  }
  bool OpenContainer(Type type) {
    sink_.OnValue(type, nullptr);
    if (++depth_ > kMaxDepth) {
      failure_ = DepthFailure();
      return false;
    }
    return true;
  }
  bool Close() {
    --depth_;
    sink_.OnEnd();
    return true;
  }

  Sink& sink_;
  std::size_t depth_ = 0;
  std::optional<Failure> failure_;
};

// Parses one value from `stream` into `sink`; nullopt when it was read.
template <class Sink>
std::optional<Failure> Parse(std::istream& stream, Sink& sink, Trailing trailing) {
  SaxAdapter<Sink> adapter(sink);
  try {
    // The text parser alone: json::sax_parse would also instantiate the
    // binary formats' readers, whose floating-point decoding makes every
    // start of the program load libm.
    using Parser = nlohmann::detail::parser<nlohmann::json, nlohmann::detail::input_stream_adapter>;
    if (Parser(nlohmann::detail::input_adapter(stream), nullptr, /*allow_exceptions_=*/true)
            .sax_parse(&adapter, trailing == Trailing::kRefused)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception& error) {
    return FailureOf(0, error);
  }
  // The parser stops early only at a failure the adapter noted.
  return *adapter.failure();
}

}  // namespace vorlan::json::internal
