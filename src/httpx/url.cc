/*
 * Turns text into a percent-encoded URL and resolves references against a base. split cuts a text
 * at its delimiters without encoding the pieces, and build checks the host, encodes the rest and
 * puts the whole together again. ParseURL runs one after the other; ResolveReference splits both
 * texts, picks or merges pieces and hands the result to the same build, so both encode alike and
 * make the same checks. Only resolving removes dot segments. Control characters in a URL or
 * reference are refused before it is split.
 */
#include "httpx/url.h"

#include <vector>

#include "base/format.h"

namespace vorlan::httpx {
namespace {

// A URL or reference split into its five components, each still encoded.
struct Parts {
  std::string scheme;  // empty: a relative reference
  std::optional<std::string> authority;
  std::string path;
  // Absent and empty differ when resolving: the reference "?" clears the base's query, while ""
  // keeps it.
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isPathChar(char c) {
  return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
}
// "#" is not accepted, so a second one in a fragment is encoded: "f#g" becomes "f%23g".
bool isQueryChar(char c) { return isPathChar(c) || c == '?'; }
bool isUserInfoChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
// Bytes of UTF-8 names are left to the resolver, as they are written.
bool isHostChar(char c) { return isUnreserved(c) || isSubDelim(c) || (c & 0x80) != 0; }

bool isEscape(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' && isHex(text[at + 1]) && isHex(text[at + 2]);
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

void appendEscaped(std::string& out, char c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  // A signed char would give a negative index for bytes from 0x80 on; as unsigned, 0xC3 gives 12
  // and 3, so "%C3".
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

enum class StrayPercent { kRefuse, kEscape };

// `raw` with every byte that `allowed` refuses percent-encoded; escapes
// already there stay. A "%" that starts no escape is refused (nullopt) or
// encoded itself.
template <class Allowed>
std::optional<std::string> escapeComponent(std::string_view raw, Allowed allowed,
                                           StrayPercent stray) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '%') {
      if (isEscape(raw, i)) {
        // Copied as written, letter case included, so encoding a result again changes nothing.
        out.append(raw.substr(i, 3));
        i += 2;
        continue;
      }
      if (stray == StrayPercent::kRefuse) return std::nullopt;
      appendEscaped(out, c);
    } else if (allowed(c)) {
      out += c;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// The escape that is not one, as Go names it: the "%" and up to two bytes.
std::string_view badEscape(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // The same test as in escapeComponent, so this finds the "%" refused there; substr stops at
    // the end, giving "%2" for "a%2".
    if (raw[i] == '%' && !isEscape(raw, i)) return raw.substr(i, 3);
  }
  return {};
}

// Decodes an escaped component whose escapes are all valid.
std::string unescape(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%') {
      // Reads two characters unchecked, which relies on escapeComponent having passed the text.
      // Decoded bytes are not looked at again: "%2541" gives "%41", not "A".
      out += static_cast<char>(hexValue(escaped[i + 1]) * 16 + hexValue(escaped[i + 2]));
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

// Removes "." and ".." segments from an absolute or empty path.
std::string removeDotSegments(std::string_view path) {
  if (path.empty()) return {};
  std::vector<std::string_view> kept;
  // The first character is dropped unseen, as it must be the slash. "/a/b/../c/" then gives a, b,
  // "..", c and an empty last segment, and comes out as "/a/c/".
  std::string_view rest = path.substr(1);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == "." || segment == "..") {
      // At the root there is nothing to drop, so "/../g" becomes "/g".
      if (segment == ".." && !kept.empty()) kept.pop_back();
      // A path that ends in a dot segment names a directory.
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (const std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

Error parseError(std::string_view text, std::string_view reason) {
  return Errorf("parse %q: %s", text, reason);
}

// Splits `text` into components; a reference may lack the scheme. Errors
// give the reason only.
Result<Parts> split(std::string_view text) {
  Parts parts;
  // The fragment goes first, since a "?", "/" or ":" behind "#" belongs to it.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (!text.empty() && text[0] == ':') return Error("missing protocol scheme");
  if (!text.empty() && isAlpha(text[0])) {
    std::size_t end = 1;
    while (end < text.size() && (isAlpha(text[end]) || isDigit(text[end]) || text[end] == '+' ||
                                 text[end] == '-' || text[end] == '.')) {
      ++end;
    }
    if (end < text.size() && text[end] == ':') {
      parts.scheme = std::string(text.substr(0, end));
      text.remove_prefix(end + 1);
    }
  }
  // Cut before the authority is looked for, so a slash in the query can't end the host: "//h?x/y"
  // has the authority "h".
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    parts.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const std::size_t slash = text.find('/');
    parts.authority = std::string(text.substr(0, slash));
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  } else if (parts.scheme.empty()) {
    // "a:b" with a scheme that is not one would read as a path.
    if (text.substr(0, text.find('/')).find(':') != std::string_view::npos) {
      return Error("first path segment in URL cannot contain colon");
    }
  }
  parts.path = std::string(text);
  return parts;
}

bool isPort(std::string_view port) {
  if (port.empty()) return true;
  long value = 0;
  for (const char c : port) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
    // Checked per digit, so a long run of digits returns before `value` can overflow.
    if (value > 65535) return false;
  }
  return true;
}

bool isIPv6Literal(std::string_view address) {
  std::string_view zone;
  if (const std::size_t percent = address.find("%25"); percent != std::string_view::npos) {
    zone = address.substr(percent + 3);
    address = address.substr(0, percent);
    if (zone.empty()) return false;
  }
  std::size_t colons = 0;
  for (const char c : address) {
    if (c == ':') {
      ++colons;
    } else if (!isHex(c) && c != '.') {
      return false;
    }
  }
  for (const char c : zone) {
    if (!isUnreserved(c)) return false;
  }
  return colons >= 2;
}

// Checks "host[:port]"; the reason when it is not one.
std::optional<std::string> hostProblem(std::string_view host) {
  std::string_view name = host;
  std::string_view port_part;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return "missing ']' in host";
    name = host.substr(1, close - 1);
    port_part = host.substr(close + 1);
    if (!isIPv6Literal(name)) return Sprintf("invalid IPv6 address %q", host.substr(0, close + 1));
    if (!port_part.empty() && (port_part[0] != ':' || !isPort(port_part.substr(1)))) {
      return Sprintf("invalid port %q after host", port_part);
    }
    return std::nullopt;
  }
  // The last colon splits, so "a:b:1" leaves the name "a:b", which then fails for its own colon.
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port_part = host.substr(colon);
    if (!isPort(port_part.substr(1))) return Sprintf("invalid port %q after host", port_part);
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!isHostChar(name[i]))
      return Sprintf("invalid character %q in host name", name.substr(i, 1));
  }
  return std::nullopt;
}

// The URL of absolute `parts`; errors quote `original`.
Result<URL> build(const Parts& parts, std::string_view original) {
  if (parts.scheme.empty()) return parseError(original, "missing protocol scheme");
  if (!parts.authority) return parseError(original, "missing \"//\" after scheme");
  URL url;
  for (const char c : parts.scheme) url.Scheme += isAlpha(c) ? static_cast<char>(c | 0x20) : c;

  std::string_view authority = *parts.authority;
  std::string user_info;
  // The last "@" ends the userinfo; an earlier one is encoded, so "a@b@h" has the user "a@b" and
  // the host "h".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::optional<std::string> escaped =
        escapeComponent(authority.substr(0, at), isUserInfoChar, StrayPercent::kRefuse);
    if (!escaped) return parseError(original, "invalid userinfo");
    user_info = std::move(*escaped);
    // Cut at the colon before decoding, so "%3A" can be part of a name. A password stays out of
    // User but remains in Text.
    url.User = unescape(std::string_view(user_info).substr(0, user_info.find(':')));
    authority.remove_prefix(at + 1);
  }
  if (std::optional<std::string> problem = hostProblem(authority)) {
    return parseError(original, *problem);
  }
  url.Host = std::string(authority);

  std::optional<std::string> path = escapeComponent(parts.path, isPathChar, StrayPercent::kRefuse);
  if (!path) return parseError(original, Sprintf("invalid URL escape %q", badEscape(parts.path)));
  url.RawPath = path->empty() ? "/" : std::move(*path);
  url.Path = unescape(url.RawPath);
  if (parts.query) {
    // kEscape never returns nullopt, so the result needs no test. "100%" becomes "100%25".
    url.RawQuery = *escapeComponent(*parts.query, isQueryChar, StrayPercent::kEscape);
  }
  if (parts.fragment) {
    url.Fragment = *escapeComponent(*parts.fragment, isQueryChar, StrayPercent::kEscape);
  }

  url.Text = url.Scheme + "://";
  if (url.User) url.Text += user_info + "@";
  url.Text += url.Host + url.RequestURI();
  if (!url.Fragment.empty()) url.Text += "#" + url.Fragment;
  return url;
}

Status refuseControls(std::string_view text) {
  for (const char c : text) {
    // The cast keeps bytes from 0x80 on out of this range where char is signed. A space passes and
    // is left to the later steps.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return parseError(text, "invalid control character in URL");
    }
  }
  return Ok();
}

// Where a relative path is joined to the base's (RFC 3986 section 5.2.3).
std::string mergePaths(const Parts& base, std::string_view reference) {
  if (base.authority && base.path.empty()) return "/" + std::string(reference);
  const std::size_t slash = base.path.rfind('/');
  // Everything after the base's last slash is replaced: "/b/c/d;p" and "g" give "/b/c/g". Dot
  // segments are left for the caller to remove.
  return base.path.substr(0, slash == std::string::npos ? 0 : slash + 1) + std::string(reference);
}

}  // namespace

// The view points into Host, so it lasts only as long as that string stays unchanged.
std::string_view URL::Hostname() const {
  const std::string_view host = Host;
  if (host.starts_with('[')) return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.rfind(':'));
}

std::string_view URL::Port() const {
  const std::string_view host = Host;
  const std::size_t colon = host.rfind(':');
  // A "]" behind the last colon means the colon is part of the address: "[::1]" has no port,
  // "[::1]:8443" has one.
  if (colon == std::string_view::npos || host.find(']', colon) != std::string_view::npos) {
    return {};
  }
  return host.substr(colon + 1);
}

std::string URL::RequestURI() const {
  if (RawQuery.empty()) return RawPath;
  return RawPath + "?" + RawQuery;
}

Result<URL> ParseURL(std::string_view text) {
  VORLAN_TRY(refuseControls(text));
  if (text.empty()) return parseError(text, "empty url");
  Result<Parts> parts = split(text);
  if (!parts) return parseError(text, parts.error().Message());
  return build(*parts, text);
}

Result<URL> ResolveReference(const URL& base, std::string_view reference) {
  // The base is read from its Text; its other fields are not used.
  Result<Parts> from = split(base.Text);
  if (!from || from->scheme.empty() || !from->authority) {
    return parseError(base.Text, "base URL is not absolute");
  }
  VORLAN_TRY(refuseControls(reference));
  Result<Parts> ref = split(reference);
  if (!ref) return parseError(reference, ref.error().Message());

  Parts target;
  // The base's fragment is never inherited.
  target.fragment = ref->fragment;
  if (!ref->scheme.empty()) {
    target = *ref;
    target.path = removeDotSegments(ref->path);
    return build(target, reference);
  }
  target.scheme = from->scheme;
  if (ref->authority) {
    target.authority = ref->authority;
    target.path = removeDotSegments(ref->path);
    target.query = ref->query;
    return build(target, reference);
  }
  target.authority = from->authority;
  if (ref->path.empty()) {
    // Taken over as it is, so dot segments in the base's path survive a reference such as "?y".
    target.path = from->path;
    target.query = ref->query ? ref->query : from->query;
  } else {
    // For the base path "/b/c/d;p", "../g" is merged to "/b/c/../g" and reduced to "/b/g".
    target.path =
        removeDotSegments(ref->path.starts_with('/') ? ref->path : mergePaths(*from, ref->path));
    target.query = ref->query;
  }
  return build(target, reference);
}

}  // namespace vorlan::httpx
