/*
 * Finds a marker-delimited block in a text and cuts it out, and separates a leading byte-order
 * mark from what follows. Detection and removal share one scan, which either yields the lines
 * outside the block or rejects the text, so the two agree on what counts as a block. Both
 * normalize newlines before that scan.
 */
#include "files/managed_block.h"

#include <optional>
#include <vector>

#include "base/text.h"

namespace vorlan::files {
namespace {

// The lines outside the block, or nullopt when the block is not well-formed.
std::optional<std::vector<std::string_view>> linesOutsideBlock(std::string_view normalized,
                                                               std::string_view start,
                                                               std::string_view end) {
  std::vector<std::string_view> kept;
  bool inside = false;
  int starts = 0;
  int ends = 0;
  for (std::string_view line : text::SplitLines(normalized)) {
    const std::string_view trimmed = text::TrimSpace(line);
    // When both markers are the same string, the second occurrence also lands here and is refused,
    // so equal markers never form a block.
    if (trimmed == start) {
      if (inside) return std::nullopt;
      inside = true;
      ++starts;
    } else if (trimmed == end) {
      if (!inside) return std::nullopt;
      inside = false;
      ++ends;
    } else if (!inside) {
      kept.push_back(line);
    }
  }
  // Two complete blocks in a row pass every check inside the loop but end with starts at 2, so
  // they are refused here.
  if (inside || starts != 1 || ends != 1) return std::nullopt;
  return kept;
}

}  // namespace

bool HasManagedBlock(std::string_view content, std::string_view start, std::string_view end) {
  return linesOutsideBlock(text::NormalizeNewlines(content), start, end).has_value();
}

std::string RemoveManagedBlock(std::string_view content, std::string_view start,
                               std::string_view end) {
  // This needs a name of its own because the kept lines are views that are still read by the join
  // below.
  const std::string normalized = text::NormalizeNewlines(content);
  const auto kept = linesOutsideBlock(normalized, start, end);
  if (!kept) return std::string(content);
  return std::string(text::TrimRightChar(text::Join(*kept, "\n"), '\n'));
}

std::pair<std::string_view, std::string_view> SplitByteOrderMark(std::string_view content) {
  // Both halves are views into `content`. Without a mark the first is empty and the second is the
  // whole input.
  if (!content.starts_with(kByteOrderMark)) return {{}, content};
  return {content.substr(0, kByteOrderMark.size()), content.substr(kByteOrderMark.size())};
}

}  // namespace vorlan::files
