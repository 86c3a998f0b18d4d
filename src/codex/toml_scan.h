// The little of TOML's syntax the line editing needs: where a statement
// ends (a multi-line string or array carries it over several lines) and
// what a dotted key says. Nothing here rewrites text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::codex {

// One statement of a text with line feeds only: its first line and the
// lines that continue a multi-line string or array it opens, joined by
// line feeds. A construct still open at the end of the text is taken as
// broken and its first line stands alone, so damaged files keep the
// line-by-line reading.
struct Statement {
  std::string_view Text;
  // Its first line in the text, from 1.
  std::size_t Line = 0;
};
std::vector<Statement> splitStatements(std::string_view text);

// Whether a byte outside ASCII stands outside every string and comment.
// Valid TOML has none there, and toml++ must not be given such text: it
// reaches undefined behaviour on some of it.
bool hasNonAsciiOutsideStrings(std::string_view text);

// A dotted key as TOML reads it: bare, "basic" and 'literal' parts with
// optional spaces around the dots.
struct DottedKey {
  std::vector<std::string> Parts;
  // Where each part begins in the parsed text, and where the key ends.
  std::vector<std::size_t> Starts;
  std::size_t End = 0;
};
// The key that begins at `pos` (after leading spaces); nullopt when none
// does.
std::optional<DottedKey> parseDottedKey(std::string_view text, std::size_t pos = 0);

}  // namespace vorlan::codex
