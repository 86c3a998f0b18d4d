// The parser converts every number it reads to a double and refuses one
// beyond the range, although no reader here uses that double: values keep
// the text they were read from. So such a number, which may sit in a
// member nobody reads, is handed to the parser as a stand-in of the same
// length that a double holds. Only the readers of this folder include it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/chunk_internal.h"

namespace vorlan::json {

// The length of the number at the start of `text` as the parser's grammar
// reads it, longest match first; none when no whole number starts there.
std::optional<std::size_t> NumberLength(std::string_view text);

// Puts the stand-ins into a text that arrives in chunks.
class NumberStandIns {
 public:
  // `chunk` with its numbers beyond the range replaced, valid until the
  // next call. A run of number characters that reaches the end of a chunk
  // that is not the last is held back for the next one.
  std::span<char> Replace(std::span<char> chunk, Chunk which);

  // Whether `text`, held whole, has a number beyond the range.
  static bool Needed(std::string_view text);
  // Replaces them in `text`, held whole.
  static void ReplaceAll(std::string& text);

 private:
  using Found = std::function<void(std::size_t begin, std::size_t size)>;
  // Calls `found` for each number beyond the range in `text`, which goes
  // on from the text scanned before, and returns how much of it was
  // scanned: all of it, unless a run of number characters reaches its end
  // at kMore.
  std::size_t Scan(std::string_view text, Chunk which, const Found& found);

  bool in_string_ = false;
  bool escaped_ = false;
  std::string carry_;
  std::string output_;
};

}  // namespace vorlan::json
