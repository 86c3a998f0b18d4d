/*
 * Quotes text for a POSIX shell or for PowerShell, and reads quoted values back. shellQuote and
 * powershellQuote each build a single-quoted word. unquoteShellValue picks a reader by the first
 * character, and that reader gives nullopt unless the quoted text ends exactly where the value
 * ends. UnquoteSingle undoes what shellQuote writes, through the shared kQuotedQuote.
 */
#include "platform/shell_value.h"

#include "base/text.h"

namespace vorlan::platform {
namespace {

// Closes the single quotes, adds one quote inside double quotes and opens them again, because a
// shell knows no escape between single quotes.
constexpr std::string_view kQuotedQuote = "'\"'\"'";

// The sequence is tried before the closing quote, as both begin alike. In 'a'"'"'b' the match at
// index 2 jumps to 7, b is copied, and the quote at 8 is the last character, so the result is a'b.
// A quote followed by anything else gives nullopt.
std::optional<std::string> UnquoteSingle(std::string_view value) {
  if (value.size() < 2 || value.back() != '\'') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size();) {
    if (value[i] != '\'') {
      out.push_back(value[i++]);
    } else if (value.substr(i, kQuotedQuote.size()) == kQuotedQuote) {
      out.push_back('\'');
      i += kQuotedQuote.size();
    } else if (i == value.size() - 1) {
      return out;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;  // the last quote belonged to a '"'"' sequence
}

// Back quotes: everything between them, carriage returns dropped.
std::optional<std::string> UnquoteRaw(std::string_view value) {
  if (value.size() < 2 || value.back() != '`') return std::nullopt;
  const std::string_view inner = value.substr(1, value.size() - 2);
  // There is no escape here, so an inner back quote means the value ended early.
  if (inner.find('`') != std::string_view::npos) return std::nullopt;
  std::string out;
  for (char c : inner) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Surrogates and numbers above 0x10FFFF are no Unicode characters and have no UTF-8 form.
bool IsValidRune(char32_t rune) {
  return rune <= 0x10FFFF && !(rune >= 0xD800 && rune <= 0xDFFF);
}

// One escape after a backslash at the front of `rest`, appended to `out`;
// `rest` moves past it. False for an escape that does not exist.
bool AppendEscape(std::string_view& rest, std::string& out) {
  if (rest.empty()) return false;
  const char kind = rest[0];
  rest.remove_prefix(1);
  switch (kind) {
    case 'a': out.push_back('\a'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'v': out.push_back('\v'); return true;
    case '\\': out.push_back('\\'); return true;
    case '"': out.push_back('"'); return true;
    case 'x':
    case 'u':
    case 'U': {
      // The count is exact, not a maximum. Eight hex digits fill 32 bits, so the shifts below lose
      // nothing.
      const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
      if (rest.size() < digits) return false;
      char32_t value = 0;
      for (std::size_t i = 0; i < digits; ++i) {
        const std::optional<int> digit = HexDigit(rest[i]);
        if (!digit) return false;
        value = value << 4 | static_cast<char32_t>(*digit);
      }
      rest.remove_prefix(digits);
      if (kind == 'x') {
        out.push_back(static_cast<char>(value));  // a single byte, maybe not UTF-8
        return true;
      }
      if (!IsValidRune(value)) return false;
      text::AppendRune(out, value);
      return true;
    }
    default:
      break;
  }
  // Octal takes exactly three digits, the first already in kind: \101 goes 1, 8, 65 and gives A.
  if (kind < '0' || kind > '7' || rest.size() < 2) return false;
  unsigned value = static_cast<unsigned>(kind - '0');
  for (int i = 0; i < 2; ++i) {
    if (rest[0] < '0' || rest[0] > '7') return false;
    value = value << 3 | static_cast<unsigned>(rest[0] - '0');
    rest.remove_prefix(1);
  }
  // Three octal digits reach 511, but one byte must hold the result, so \400 is refused.
  if (value > 255) return false;
  out.push_back(static_cast<char>(value));
  return true;
}

// Double quotes with escapes; invalid UTF-8 reads as U+FFFD.
std::optional<std::string> UnquoteDouble(std::string_view value) {
  std::string out;
  std::string_view rest = value.substr(1);
  while (!rest.empty() && rest[0] != '"') {
    // A line feed may only come as an escape, not as itself.
    if (rest[0] == '\n') return std::nullopt;
    if (rest[0] == '\\') {
      rest.remove_prefix(1);
      if (!AppendEscape(rest, out)) return std::nullopt;
      continue;
    }
    const text::DecodedRune decoded = text::DecodeRune(rest);
    if (decoded.size == 1 && decoded.rune != text::kReplacementChar) {
      out.push_back(rest[0]);
    } else {
      text::AppendRune(out, decoded.rune);
    }
    rest.remove_prefix(decoded.size);
  }
  // The closing quote must end the value.
  if (rest != "\"") return std::nullopt;
  return out;
}

}  // namespace

// Nothing is expanded between single quotes, so only the quote needs care. An empty value becomes
// a pair of quotes.
std::string shellQuote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') {
      out.append(kQuotedQuote);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

// PowerShell writes a quote inside single quotes as two: it's becomes 'it''s'.
std::string powershellQuote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// An unquoted value gives nullopt rather than its own text.
std::optional<std::string> unquoteShellValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  switch (value[0]) {
    case '\'': return UnquoteSingle(value);
    case '"': return UnquoteDouble(value);
    case '`': return UnquoteRaw(value);
    default: return std::nullopt;
  }
}

}  // namespace vorlan::platform
