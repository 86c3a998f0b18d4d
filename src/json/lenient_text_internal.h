// Rewrites JSON text so that a strict parser takes what this program
// accepts: in strings, each byte of invalid UTF-8 becomes
// U+FFFD, and so does a \u escape of an unpaired surrogate; a number beyond
// the range of a double gets a stand-in (number_stand_in_internal.h).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/chunk_internal.h"
#include "json/number_stand_in_internal.h"

namespace vorlan::json {

// Repairs a text that arrives in chunks.
class LenientText {
 public:
  // The repaired text of `chunk`, valid until the next call. A sequence cut
  // off at the end of a chunk is held back for the next one unless it is
  // the last.
  std::span<char> Repair(std::span<char> chunk, Chunk which);

 private:
  std::string carry_;
  std::string input_;
  std::string output_;
  NumberStandIns numbers_;
};

// A whole text repaired, with what it takes to find a place of the repaired
// text in the original: only an invalid byte changes the length, growing
// into the three bytes of U+FFFD; a number's stand-in is as long as the
// number.
struct RepairedText {
  std::string Text;
  std::vector<std::size_t> Widened;  // offsets in Text of each such U+FFFD, ascending

  // The offset in the original text of offset `repaired` of Text.
  std::size_t OriginalOffset(std::size_t repaired) const;
};

// Null when `text` needs no repair.
std::optional<RepairedText> RepairWhole(std::string_view text);

}  // namespace vorlan::json
