// Reads JSON text held whole: invalid UTF-8 and unpaired surrogate
// escapes in strings become U+FFFD, nesting deeper
// than 10000 is refused, and every value keeps the exact bytes it was read
// from. An error names the offending byte and its offset, or the end of
// the input, and never quotes more of the text.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace vorlan::json {

namespace internal {
struct Source;
}  // namespace internal

// One value that fills `text`, white space aside.
Result<Value> Read(std::string_view text);

// The values of a text that holds several, one after another, so that a
// reader can tell a second value from other trailing data.
class Decoder {
 public:
  explicit Decoder(std::string_view text);

  // The next value; EndOfInput() when nothing but white space is left. After
  // an error every further call returns it again.
  Result<Value> Next();

 private:
  std::shared_ptr<const internal::Source> source_;
  std::size_t position_ = 0;  // in the repaired text
  std::optional<Error> failed_;
};

// Refuses, as "unknown member %q", the first member of `object` whose name
// matches none of `known` (compared as Value::Find compares them).
Status RefuseUnknownMembers(const Value& object, std::initializer_list<std::string_view> known);

}  // namespace vorlan::json
