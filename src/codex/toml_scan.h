// The little of TOML's syntax the line editing needs: where a statement
// ends (a multi-line string or array carries it over several lines) and
// what a dotted key says. Nothing here rewrites text.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::codex {

// One statement of a text with line feeds only: its first line and the
// lines that continue a multi-line string or array it opens, joined by
// line feeds. A construct still open at the end of the text is taken as
// broken and its first line stands alone, marked so, so that damaged files
// keep the line-by-line reading.
struct Statement {
  std::string_view Text;
  // Its first line in the text, from 1.
  std::size_t Line = 0;
  // What it opens is never closed.
  bool Unclosed = false;
};
std::vector<Statement> splitStatements(std::string_view text);

// Whether a statement that begins with the first of `lines` (each one line
// of text) is still open after each of them.
bool staysOpen(std::span<const std::string_view> lines);

// Whether a byte outside ASCII stands outside every string and comment.
// Valid TOML has none there, and toml++ must not be given such text: it
// reaches undefined behaviour on some of it.
bool hasNonAsciiOutsideStrings(std::string_view text);

// One part of a dotted key as TOML reads it (bare, "basic" or 'literal'),
// and where it begins in the parsed text.
struct KeyPart {
  std::string_view Text;
  std::size_t Start = 0;
};
// Reads the dotted key that begins at `pos` (after leading blanks), with
// optional blanks around its dots, and appends its parts to `parts`. The
// parts are views of `text`, except a basic part that escapes something:
// its value is kept in `unescaped`, whose strings must stay where they are.
// Returns where the key ends; nullopt, with `parts` as it was, when no key
// begins there.
std::optional<std::size_t> parseDottedKey(std::string_view text, std::size_t pos,
                                          std::vector<KeyPart>& parts,
                                          std::deque<std::string>& unescaped);

}  // namespace vorlan::codex
