#include "codex/toml_scan.h"

#include <array>

#include "base/text.h"
#include "base/unquote.h"

namespace vorlan::codex {
namespace {

enum class Open { None, BasicString, LiteralString };

// What is still open at the end of a line.
struct ScanState {
  Open String = Open::None;
  // Brackets and braces open in a value.
  int Depth = 0;
  // An "=" was seen, so brackets belong to a value, not to a header.
  bool InValue = false;
  // A byte outside ASCII was seen outside strings and comments.
  bool NonAsciiCode = false;
  bool Continues() const { return String != Open::None || Depth > 0; }
};

std::string_view tripleQuote(char quote) { return quote == '"' ? "\"\"\"" : "'''"; }

// Skips past the closing delimiter of a multi-line string from `i`;
// false when the line ends first. Up to two quotes next to the delimiter
// belong to the string.
bool closeMultiLine(std::string_view line, std::size_t& i, char quote) {
  const bool escapes = quote == '"';
  const std::string_view delimiter = tripleQuote(quote);
  while (i < line.size()) {
    if (escapes && line[i] == '\\') {
      i += 2;
      continue;
    }
    if (line.substr(i, 3) == delimiter) {
      i += 3;
      for (int extra = 0; extra < 2 && i < line.size() && line[i] == quote; ++extra) ++i;
      return true;
    }
    ++i;
  }
  return false;
}

// Skips a one-line string that opens at `i`.
void skipString(std::string_view line, std::size_t& i, char quote) {
  for (++i; i < line.size(); ++i) {
    if (quote == '"' && line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      ++i;
      return;
    }
  }
}

// The bytes scanLine acts on: comments, quotes, "=", brackets and braces,
// and bytes outside ASCII. A table, so that the bytes in between cost one
// look each.
constexpr std::array<bool, 256> kSignificant = [] {
  std::array<bool, 256> significant{};
  for (const char c : std::string_view("#\"'=[]{}"))
    significant[static_cast<unsigned char>(c)] = true;
  for (std::size_t byte = 0x80; byte < significant.size(); ++byte) significant[byte] = true;
  return significant;
}();

void scanLine(std::string_view line, ScanState& state) {
  std::size_t i = 0;
  if (state.String != Open::None) {
    const char quote = state.String == Open::BasicString ? '"' : '\'';
    if (!closeMultiLine(line, i, quote)) return;
    state.String = Open::None;
  }
  while (i < line.size()) {
    if (!kSignificant[static_cast<unsigned char>(line[i])]) {
      ++i;
      continue;
    }
    const char c = line[i];
    if (c == '#') return;
    if (static_cast<unsigned char>(c) >= 0x80) state.NonAsciiCode = true;
    if (c == '"' || c == '\'') {
      if (line.substr(i, 3) == tripleQuote(c)) {
        i += 3;
        if (!closeMultiLine(line, i, c)) {
          state.String = c == '"' ? Open::BasicString : Open::LiteralString;
          return;
        }
      } else {
        skipString(line, i, c);
      }
      continue;
    }
    if (c == '=' && state.Depth == 0) state.InValue = true;
    if (state.InValue && (c == '[' || c == '{')) ++state.Depth;
    if (state.InValue && (c == ']' || c == '}') && state.Depth > 0) --state.Depth;
    ++i;
  }
}

// The text of a basic string that means itself: no escape, nothing to
// decode.
bool isPlainASCII(std::string_view text) {
  for (const char c : text) {
    if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos;
}

// One part of a dotted key at `pos`; advances `pos` past it.
std::optional<std::string_view> parseKeyPart(std::string_view text, std::size_t& pos,
                                             std::deque<std::string>& unescaped) {
  if (pos >= text.size()) return std::nullopt;
  const char c = text[pos];
  if (c == '"' || c == '\'') {
    std::size_t end = pos;
    skipString(text, end, c);
    if (end <= pos + 1 || text[end - 1] != c) return std::nullopt;
    const std::string_view quoted = text.substr(pos, end - pos);
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    pos = end;
    if (c == '\'' || isPlainASCII(inner)) return inner;
    auto value = text::Unquote(quoted);
    if (!value) return std::nullopt;
    return unescaped.emplace_back(std::move(*value));
  }
  const std::size_t start = pos;
  while (pos < text.size() && isBareKeyChar(text[pos])) ++pos;
  if (pos == start) return std::nullopt;
  return text.substr(start, pos - start);
}

}  // namespace

std::vector<Statement> splitStatements(std::string_view text) {
  const std::vector<std::string_view> lines = text::SplitLines(text);
  std::vector<Statement> statements;
  statements.reserve(lines.size());
  std::size_t first = 0;
  while (first < lines.size()) {
    ScanState state;
    std::size_t last = first;
    scanLine(lines[first], state);
    while (state.Continues() && last + 1 < lines.size()) scanLine(lines[++last], state);
    const bool unclosed = state.Continues();
    if (unclosed) last = first;
    const char* begin = lines[first].data();
    const char* end = lines[last].data() + lines[last].size();
    statements.push_back(
        {std::string_view(begin, static_cast<std::size_t>(end - begin)), first + 1, unclosed});
    first = last + 1;
  }
  return statements;
}

bool staysOpen(std::span<const std::string_view> lines) {
  ScanState state;
  for (const std::string_view line : lines) {
    scanLine(line, state);
    if (!state.Continues()) return false;
  }
  return true;
}

bool hasNonAsciiOutsideStrings(std::string_view text) {
  ScanState state;
  for (std::string_view line : text::SplitLines(text)) scanLine(line, state);
  return state.NonAsciiCode;
}

std::optional<std::size_t> parseDottedKey(std::string_view text, std::size_t pos,
                                          std::vector<KeyPart>& parts,
                                          std::deque<std::string>& unescaped) {
  const std::size_t first = parts.size();
  pos = skipBlanks(text, pos);
  while (true) {
    const std::size_t start = pos;
    const auto part = parseKeyPart(text, pos, unescaped);
    if (!part) {
      parts.resize(first);
      return std::nullopt;
    }
    parts.push_back({*part, start});
    const std::size_t end = pos;
    pos = skipBlanks(text, pos);
    if (pos >= text.size() || text[pos] != '.') return end;
    pos = skipBlanks(text, pos + 1);
  }
}

}  // namespace vorlan::codex
