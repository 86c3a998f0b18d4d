/*
 * Turns a quoted literal back into the text it stands for, by Go's rules for double-quoted,
 * single-quoted and backquoted forms. Unquote picks the form by the first byte: backquoted text is
 * copied without reading escapes, while the others go through unquoteChar, which takes one
 * character per call off `rest` and appends it to `out`. The loop leaves the closing quote unread,
 * so exactly one byte must remain after it. A malformed literal gives nullopt, and output built so
 * far is dropped.
 */
#include "base/unquote.h"

#include "base/text.h"

namespace vorlan::text {
namespace {

std::optional<unsigned> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

bool isValidRune(char32_t r) { return r <= 0x10FFFF && !(r >= 0xD800 && r <= 0xDFFF); }

// Appends the next character of `rest` (an escape or a plain character)
// to `out` and consumes it; false on a malformed escape or on an unescaped
// `quote`.
bool unquoteChar(std::string_view& rest, char quote, std::string& out) {
  const char c = rest.front();
  if (c == quote) return false;
  if (static_cast<unsigned char>(c) >= 0x80) {
    const DecodedRune decoded = DecodeRune(rest);
    // An invalid byte is not refused here: it is written as the three bytes of U+FFFD.
    AppendRune(out, decoded.Rune);
    rest.remove_prefix(decoded.Size);
    return true;
  }
  if (c != '\\') {
    out.push_back(c);
    rest.remove_prefix(1);
    return true;
  }
  if (rest.size() < 2) return false;
  const char kind = rest[1];
  rest.remove_prefix(2);
  switch (kind) {
    case 'a': out.push_back('\a'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'v': out.push_back('\v'); return true;
    case '\\': out.push_back('\\'); return true;
    case '\'':
    case '"':
      // Only the surrounding quote may be escaped, so \' is refused inside double quotes and \"
      // inside single ones.
      if (kind != quote) return false;
      out.push_back(kind);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
      if (rest.size() < digits) return false;
      char32_t value = 0;
      for (std::size_t i = 0; i < digits; ++i) {
        const auto digit = hexDigit(rest[i]);
        if (!digit) return false;
        // Eight digits fill the 32 bits exactly, so no shift loses a digit.
        value = (value << 4) | *digit;
      }
      rest.remove_prefix(digits);
      if (kind == 'x') {
        // A single byte, possibly not UTF-8 on its own.
        out.push_back(static_cast<char>(value));
        return true;
      }
      if (!isValidRune(value)) return false;
      AppendRune(out, value);
      return true;
    }
    default: break;
  }
  // What is left must be an octal escape of exactly three digits, the first of them already in
  // `kind`.
  if (kind < '0' || kind > '7' || rest.size() < 2) return false;
  unsigned value = static_cast<unsigned>(kind - '0');
  for (std::size_t i = 0; i < 2; ++i) {
    if (rest[i] < '0' || rest[i] > '7') return false;
    value = (value << 3) | static_cast<unsigned>(rest[i] - '0');
  }
  rest.remove_prefix(2);
  // Three octal digits reach 511, but the escape stands for one byte: \377 gives 255 and \400 is
  // refused.
  if (value > 255) return false;
  out.push_back(static_cast<char>(value));
  return true;
}

}  // namespace

std::optional<std::string> Unquote(std::string_view literal) {
  if (literal.size() < 2) return std::nullopt;
  const char quote = literal.front();
  if (quote == '`') {
    const std::string_view body = literal.substr(1);
    const auto close = body.find('`');
    // The first backquote must be the last byte, since none can be escaped inside; with no
    // backquote at all, npos fails the same test.
    if (close != body.size() - 1) return std::nullopt;
    std::string out;
    for (char c : body.substr(0, close)) {
      if (c != '\r') out.push_back(c);
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return std::nullopt;
  std::string_view rest = literal.substr(1);
  std::string out;
  bool first = true;
  while (!rest.empty() && rest.front() != quote) {
    if (rest.front() == '\n') return std::nullopt;
    // A character literal holds exactly one character.
    if (quote == '\'' && !first) return std::nullopt;
    if (!unquoteChar(rest, quote, out)) return std::nullopt;
    first = false;
  }
  if (quote == '\'' && first) return std::nullopt;
  // No byte left means the closing quote is missing; more than one means that text follows it.
  if (rest.size() != 1) return std::nullopt;
  return out;
}

}  // namespace vorlan::text
