// URLs as the HTTPS client and the redirect rules see them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::httpx {

struct URL {
  std::string Scheme;               // lower case
  std::string Host;                 // as written, with ":port" when one is written
  std::optional<std::string> User;  // user information; present even when empty ("@")
  std::string Path;                 // decoded
  std::string RawQuery;             // still encoded, without "?"
  std::string Fragment;             // without "#"; empty means none
  std::string Text;                 // the whole URL

  bool HasUserInfo() const { return User.has_value(); }
};

// Parses an absolute URL with any scheme. Fails with
// `parse "TEXT": REASON`.
Result<URL> ParseURL(std::string_view text);

// `reference` (as a Location header gives it) resolved against `base`.
Result<URL> ResolveReference(const URL& base, std::string_view reference);

// Equal ignoring ASCII letter case, as schemes and hosts are compared.
inline bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace vorlan::httpx
