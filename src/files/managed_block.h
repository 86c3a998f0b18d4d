// Marker-delimited blocks of lines that the program owns inside a user's
// file. A line is a marker when, trimmed, it equals the marker exactly.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vorlan::files {

// Exactly one `start` line, then exactly one `end` line, no marker out of
// turn. Carriage-return-line-feed pairs count as line feeds.
bool HasManagedBlock(std::string_view content, std::string_view start, std::string_view end);

// `content` without the block's lines (markers included), with line feeds
// only and no trailing line feed. Without a well-formed block the input
// comes back byte for byte.
std::string RemoveManagedBlock(std::string_view content, std::string_view start,
                               std::string_view end);

// U+FEFF in UTF-8: a byte-order mark when it opens a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A UTF-8 byte-order mark that opens `content`, and the text after it. The
// mark must stay the first bytes of the file: a block goes after it.
std::pair<std::string_view, std::string_view> SplitByteOrderMark(std::string_view content);

}  // namespace vorlan::files
