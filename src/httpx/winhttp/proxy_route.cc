/*
 * Turns connect-to entries into routes and looks up the proxy for a URL. ParseProxyRoutes cuts
 * each entry from the front with takeHost and takePort, which share one shrinking view, so the
 * order of the four cuts is the entry's grammar. ProxyFor then compares the URL with the stored
 * routes; both sides are lower-cased and pass ports through portNumber, so they compare in one
 * form.
 */
#include "httpx/winhttp/proxy_route.h"

#include <string_view>

#include "base/format.h"
#include "base/text.h"

namespace vorlan::httpx::winhttp {
namespace {

// 1 to 65535, or nullopt.
std::optional<int> portNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value never passes 655359 and a long run of digits can't
    // overflow int.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

// Takes "HOST:" or "[ADDR]:" off the front of `rest`; the host keeps its
// brackets.
std::optional<std::string_view> takeHost(std::string_view& rest) {
  std::size_t end = 0;
  if (rest.starts_with('[')) {
    end = rest.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    // Steps past the bracket, so the colons inside an IPv6 address are not taken for the
    // separator.
    ++end;
  } else {
    end = rest.find(':');
  }
  // A missing colon gives npos, which the size check refuses along with an empty host.
  if (end == 0 || end >= rest.size() || rest[end] != ':') return std::nullopt;
  const std::string_view host = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return host;
}

// Takes "PORT:" off the front of `rest`, or the whole of it when `last`.
std::optional<int> takePort(std::string_view& rest, bool last) {
  // The last port takes all that is left, so in "a:443:localhost:1:2" portNumber gets "1:2" and
  // refuses the colon.
  const std::size_t end = last ? rest.size() : rest.find(':');
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<int> port = portNumber(rest.substr(0, end));
  rest.remove_prefix(last ? end : end + 1);
  return port;
}

std::string_view withoutBrackets(std::string_view host) {
  if (host.starts_with('[') && host.ends_with(']')) return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

Result<std::vector<ProxyRoute>> ParseProxyRoutes(const std::vector<std::string>& entries) {
  std::vector<ProxyRoute> routes;
  for (const std::string& entry : entries) {
    std::string_view rest = entry;
    const auto host = takeHost(rest);
    // Each part is read only if the one before it was, so a failure anywhere leaves address_port
    // empty. One bad entry fails the whole list.
    const auto port = host ? takePort(rest, false) : std::nullopt;
    const auto address = port ? takeHost(rest) : std::nullopt;
    const auto address_port = address ? takePort(rest, true) : std::nullopt;
    if (!address_port) return Errorf("connect-to entry %q is not HOST:PORT:ADDR:PORT2", entry);
    // The host loses its brackets to match URL::Hostname, while the address keeps them to set its
    // colons apart from the port's.
    routes.push_back({text::ToLowerASCII(withoutBrackets(*host)), *port,
                      std::string(*address) + ":" + std::to_string(*address_port)});
  }
  return routes;
}

std::optional<std::string> ProxyFor(const std::vector<ProxyRoute>& routes, const URL& url) {
  const std::optional<int> port =
      url.Port().empty() ? (url.Scheme == "http" ? 80 : 443) : portNumber(url.Port());
  const std::string host = text::ToLowerASCII(url.Hostname());
  for (const ProxyRoute& route : routes) {
    // A URL port that portNumber refuses is nullopt here and equals no route's port.
    if (route.Host == host && route.Port == port) return route.Proxy;
  }
  return std::nullopt;
}

}  // namespace vorlan::httpx::winhttp
