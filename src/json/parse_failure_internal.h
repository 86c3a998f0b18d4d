// What stopped a parse, and the one place that puts it into words. Only
// the readers of this folder include it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vorlan::json::internal {

struct Failure {
  enum class Kind {
    kSyntax,  // the text is not JSON
    kNumber,  // a number beyond the range of a double
    kDepth,   // nesting deeper than the limit
  };
  Kind Reason = Kind::kSyntax;
  std::size_t Read = 0;  // characters the parser had read, the offending one included
  std::string Detail;    // the parser's own description
};

Failure FailureOf(std::size_t read, const nlohmann::json::exception& error);
Failure DepthFailure();

// For a text read as a stream: the parser's description.
Error StreamError(const Failure& failure);

// For a text held whole, where `offset` is the place of the offending byte
// in `text`: the byte and its offset, or the end of the input. The parser's
// description would quote the text around it, which may hold terminal
// control bytes.
Error TextError(const Failure& failure, std::string_view text, std::size_t offset);

}  // namespace vorlan::json::internal
