/*
 * Quotes a key for a POSIX shell or for PowerShell and reads such quoted values back. Each quoting
 * function has a reader that undoes it, and the readers accept a value only as a whole: anything
 * after the closing quote, or a missing closing quote, gives nullopt instead of a partial key.
 */
#include "profile/shell_value.h"

#include "base/unquote.h"

namespace vorlan::profile {
namespace {

// Closes the single-quoted string, adds a ' in double quotes and opens single quotes again,
// because nothing can be escaped inside them.
constexpr std::string_view kQuotedQuote = "'\"'\"'";

// The bytes of the PowerShell quote character that `text` starts with
// (', U+2018, U+2019, U+201A or U+201B), 0 when it starts with none.
std::size_t powershellQuoteLength(std::string_view text) {
  if (text.starts_with('\'')) return 1;
  constexpr std::string_view kTypographicLead = "\xE2\x80";
  // U+2018 to U+201B are E2 80 98 to E2 80 9B in UTF-8. The casts matter where char is signed:
  // 0x98 would compare as negative.
  if (text.size() >= 3 && text.starts_with(kTypographicLead) &&
      static_cast<unsigned char>(text[2]) >= 0x98 && static_cast<unsigned char>(text[2]) <= 0x9B) {
    return 3;
  }
  return 0;
}

// For example, 'a'"'"'b' gives a'b, while 'a'b' gives nullopt at its second quote.
std::optional<std::string> unquoteSingle(std::string_view value) {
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

}  // namespace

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

std::string powershellQuote(std::string_view value) {
  std::string out = "'";
  while (!value.empty()) {
    const std::size_t quote = powershellQuoteLength(value);
    const std::string_view piece = value.substr(0, quote == 0 ? 1 : quote);
    out.append(piece);
    // Doubles the very character found, so a U+2019 becomes two of U+2019.
    if (quote != 0) out.append(piece);  // read back as one
    value.remove_prefix(piece.size());
  }
  out.push_back('\'');
  return out;
}

std::optional<std::string> unquotePowerShellValue(std::string_view value) {
  const std::size_t opening = powershellQuoteLength(value);
  if (opening == 0) return std::nullopt;
  value.remove_prefix(opening);
  std::string out;
  while (!value.empty()) {
    const std::size_t quote = powershellQuoteLength(value);
    if (quote == 0) {
      out.push_back(value.front());
      value.remove_prefix(1);
      continue;
    }
    const std::size_t second = powershellQuoteLength(value.substr(quote));
    if (second == 0) {
      // The closing quote, which must end the value.
      if (value.size() != quote) return std::nullopt;
      return out;
    }
    // The pair may mix quote characters: ' followed by U+2019 yields U+2019.
    out.append(value.substr(quote, second));
    value.remove_prefix(quote + second);
  }
  return std::nullopt;
}

std::optional<std::string> unquoteShellValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  switch (value[0]) {
    case '\'': return unquoteSingle(value);
    case '"':
    case '`': return text::Unquote(value);
    default: return std::nullopt;
  }
}

}  // namespace vorlan::profile
