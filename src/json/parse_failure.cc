/*
 * Converts parser exceptions into a Failure and a Failure into the error a caller sees: the
 * parser's description for a stream, one byte and its offset for a syntax error in a whole text.
 */
#include "json/parse_failure_internal.h"

#include "base/format.h"

namespace vorlan::json::internal {

Failure FailureOf(std::size_t read, const nlohmann::json::exception& error) {
  std::string_view what = error.what();
  // "[json.exception.parse_error.101] parse error at ..." without the tag.
  if (const std::size_t tag_end = what.find("] "); tag_end != std::string_view::npos) {
    what.remove_prefix(tag_end + 2);
  }
  // An exception other than a parse_error is taken as kNumber, which makes TextError return the
  // description instead of a byte.
  const bool syntax = dynamic_cast<const nlohmann::json::parse_error*>(&error) != nullptr;
  return Failure{syntax ? Failure::Kind::kSyntax : Failure::Kind::kNumber, read, std::string(what)};
}

Failure DepthFailure() { return Failure{Failure::Kind::kDepth, 0, "exceeded max depth"}; }

Error StreamError(const Failure& failure) { return Error(failure.Detail); }

Error TextError(const Failure& failure, std::string_view text, std::size_t offset) {
  if (failure.Reason != Failure::Kind::kSyntax) return Error(failure.Detail);
  // The parser ran out of text, as it does on an empty text with offset 0.
  if (offset >= text.size()) return Error("unexpected end of JSON input");
  return Errorf("invalid character %q at offset %d", text.substr(offset, 1), offset);
}

}  // namespace vorlan::json::internal
