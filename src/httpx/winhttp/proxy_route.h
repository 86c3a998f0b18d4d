// The test-only route to loopback. WinHTTP has no way to connect to another
// address than the URL's host, so a connect-to entry names a proxy instead:
// WinHTTP asks it for a tunnel to the URL's host and port and runs TLS with
// the URL's host name through it, so the name sent and the certificate
// checked stay as they are without the route.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "httpx/url.h"

namespace vorlan::httpx::winhttp {

struct ProxyRoute {
  std::string Host;  // lower case, without brackets
  int Port = 0;
  std::string Proxy;  // "ADDR:PORT2", as WinHTTP names a proxy
};

// Reads "HOST:PORT:ADDR:PORT2" entries (an IPv6 address in brackets).
Result<std::vector<ProxyRoute>> ParseProxyRoutes(const std::vector<std::string>& entries);

// The proxy of the first route for the URL's host (ignoring letter case)
// and port (the scheme's default when none is written).
std::optional<std::string> ProxyFor(const std::vector<ProxyRoute>& routes, const URL& url);

}  // namespace vorlan::httpx::winhttp
