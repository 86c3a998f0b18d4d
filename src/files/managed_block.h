// Marker-delimited blocks of lines that the program owns inside a user's
// file. A line is a marker when, trimmed, it equals the marker exactly.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::files {

// Exactly one `start` line, then exactly one `end` line, no marker out of
// turn. Carriage-return-line-feed pairs count as line feeds.
bool HasManagedBlock(std::string_view content, std::string_view start, std::string_view end);

// `content` without the block's lines (markers included), with line feeds
// only and no trailing line feed. Without a well-formed block the input
// comes back byte for byte.
std::string RemoveManagedBlock(std::string_view content, std::string_view start,
                               std::string_view end);

}  // namespace vorlan::files
