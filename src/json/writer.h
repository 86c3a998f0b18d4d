// Writes JSON text as Go's encoding/json writes it by default.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "json/value.h"

namespace vorlan::json {

enum class Layout {
  kCompact,   // no white space, as json.Marshal
  kIndented,  // a line per member or element, two blanks per level, as json.MarshalIndent(v, "", "
              // ")
};

// The text of `value`, with no final line feed. Strings are escaped as Go
// escapes them: besides what JSON requires, "<", ">", "&", U+2028 and
// U+2029 become \u escapes, and each invalid UTF-8 byte becomes U+FFFD;
// the bidirectional controls (U+202A-U+202E, U+2066-U+2069) become \u
// escapes too, so that no written text reorders a terminal.
// A number keeps the text it was read from; a value that was read keeps
// its meaning, not its spacing or escapes.
std::string Write(const Value& value, Layout layout);

// As Write, or nothing when the text would be longer than `limit` bytes:
// the layout can make a deeply nested value many times longer than the
// text it was read from, and the text is never built past the limit.
std::optional<std::string> WriteAtMost(const Value& value, Layout layout, std::size_t limit);

}  // namespace vorlan::json
