// Unicode helpers over UTF-8 byte strings, with the rules the program's
// messages and checks are written in: invalid bytes decode as U+FFFD,
// white space is the Unicode White_Space set, and control characters are
// U+0000-U+001F and U+007F-U+009F.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t rune;     // kReplacementChar for an invalid byte
  std::size_t size;  // bytes consumed, at least 1 for non-empty input
};

// Decodes the first character of `input` (which must not be empty). An
// invalid or truncated sequence consumes one byte and yields U+FFFD.
DecodedRune DecodeRune(std::string_view input);

// Appends the UTF-8 encoding of `rune` to `out`.
void AppendRune(std::string& out, char32_t rune);

bool IsValidUTF8(std::string_view input);

// Every maximal run of invalid bytes replaced by one U+FFFD.
std::string ToValidUTF8(std::string_view input);

bool IsWhiteSpace(char32_t rune);
bool IsControl(char32_t rune);
// The embeddings, overrides and isolates of U+202A-U+202E and
// U+2066-U+2069, which reorder the text that follows them on a terminal.
bool IsBidiControl(char32_t rune);
// Whether Go's strconv.IsPrint holds: letters, marks, numbers, punctuation,
// symbols and the ASCII space.
bool IsPrint(char32_t rune);

bool ContainsWhiteSpace(std::string_view input);
bool ContainsControl(std::string_view input);

// Removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view input);
std::string_view TrimLeftSpace(std::string_view input);
std::string_view TrimRightSpace(std::string_view input);

// Removes every trailing occurrence of `c`.
std::string_view TrimRightChar(std::string_view input, char c);

// Double-quoted with Go's backslash escapes (the %q of the messages).
std::string Quote(std::string_view input);

// Control characters, bidirectional controls and invalid bytes escaped as
// Quote escapes them, everything else as it is: for text from a server or
// a child process on its way to the terminal, which it must not move,
// recolour, retitle or reorder.
std::string EscapeControls(std::string_view input);

// Carriage-return-line-feed pairs turned into line feeds.
std::string NormalizeNewlines(std::string_view input);

// Splits at every line feed; "a\n" gives {"a", ""} as Go's strings.Split.
std::vector<std::string_view> SplitLines(std::string_view input);

std::string Join(const std::vector<std::string_view>& parts, std::string_view separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// ASCII letters lowered, every other byte as it is: host names and
// schemes.
std::string ToLowerASCII(std::string_view input);

// Lower case as far as it can matter to a comparison with ASCII words:
// ASCII letters, and the Kelvin sign and the dotted capital I, whose lower
// cases are "k" and "i".
std::string ToLowerForMatch(std::string_view input);

// Equal under simple case folding as far as it can matter for ASCII names
// (JSON member names are matched this way): ASCII letters, the Kelvin sign
// and the long s fold onto "k" and "s"; the dotted capital I has no simple
// fold and stays apart.
bool EqualFold(std::string_view a, std::string_view b);

// Parses an optionally signed base-10 integer that must fill the whole
// input; false on overflow or any other character.
bool ParseInt64(std::string_view input, long long& value);

}  // namespace vorlan::text
