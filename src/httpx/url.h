// URLs as the HTTPS client and the redirect rules see them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorlan::httpx {

// Every field but Path is in the URL's encoded form; characters a URL may
// not hold unescaped (spaces, non-ASCII bytes, ...) are percent-encoded,
// so that Text is what goes on the wire. A path keeps its dot segments:
// the URL built is the URL requested, and only a reference resolved
// against a base loses them (RFC 3986).
struct URL {
  std::string Scheme;               // lower case
  std::string Host;                 // as written, with ":port" when one is written
  std::optional<std::string> User;  // the user name; present even when empty ("@")
  std::string Path;                 // decoded; "/" when none is written
  std::string RawPath;              // Path still encoded
  std::string RawQuery;             // without "?"
  std::string Fragment;             // without "#"; empty means none
  std::string Text;                 // the whole URL

  bool HasUserInfo() const { return User.has_value(); }
  // Host without the port, and without the brackets of an IPv6 address.
  std::string_view Hostname() const;
  // The port as written; empty when there is none.
  std::string_view Port() const;
  // What the request line names: RawPath, then "?" and RawQuery if any.
  std::string RequestURI() const;
};

// Parses an absolute URL with any scheme and an authority ("scheme://").
// Fails with `parse "TEXT": REASON`.
Result<URL> ParseURL(std::string_view text);

// `reference` (as a Location header gives it) resolved against `base` as
// RFC 3986 section 5 resolves references. Fails with
// `parse "REFERENCE": REASON`.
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
