/*
 * Quotes a key for a POSIX or PowerShell assignment and reads quoted values back. The POSIX writer
 * and reader share one constant for an inner quote, so they stay in step.
 */
#include "profile/shell_value.h"

#include "base/unquote.h"

namespace vorlan::profile {
namespace {

constexpr std::string_view kQuotedQuote = "'\"'\"'";

std::optional<std::string> unquoteSingle(std::string_view value) {
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() < 2 || value.back() != '\'') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size();) {
    if (value[i] != '\'') {
      out.push_back(value[i++]);
    } else if (value.substr(i, kQuotedQuote.size()) == kQuotedQuote) {
      // For 'a'"'"'b' the index jumps from 2 to 7, past the five characters, and the result is
      // a'b.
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
  for (char c : value) {
    // Adds the extra quote first, so it's becomes 'it''s'.
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::optional<std::string> unquoteShellValue(std::string_view value) {
  // The switch below reads the first character, which an empty value lacks.
  if (value.empty()) return std::nullopt;
  switch (value[0]) {
    case '\'': return unquoteSingle(value);
    case '"':
    case '`': return text::Unquote(value);
    default: return std::nullopt;
  }
}

}  // namespace vorlan::profile
