// Reads a JSON text as it streams in, handing its parts to a handler as
// they go past, so that only what the handler keeps is held in memory.
#pragma once

#include <span>
#include <string>

#include "base/error.h"
#include "json/value.h"

namespace vorlan::json {

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  // A value begins: a whole scalar, or an object or array whose parts follow
  // up to its OnEnd. `text` is the content of a string, which the handler
  // may take, and null for every other type.
  virtual void OnValue(Type type, std::string* text) = 0;
  // The name of the member whose value comes next; the handler may take it.
  virtual void OnKey(std::string& name) = 0;
  // The innermost object or array ends.
  virtual void OnEnd() = 0;
};

// Where the text comes from.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The next piece of the text, valid until the next call; empty at the end.
  virtual std::span<char> Next() = 0;
};

// Reads one JSON value, and nothing but white space after it, from
// `source`: invalid UTF-8 and unpaired surrogate escapes in strings become
// U+FFFD, nesting deeper than 10000 is refused.
// Stops at the first syntax error, which is described in the parser's
// words, and may leave the rest of the source unread.
Status ReadEvents(ChunkSource& source, EventHandler& handler);

}  // namespace vorlan::json
