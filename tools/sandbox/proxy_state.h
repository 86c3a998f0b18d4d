// The sandbox's second listener: a CONNECT proxy to the sandbox's own
// port for each built-in endpoint. WinHTTP cannot be pointed at another
// address than the URL's host, so a Windows build under test reaches the
// sandbox through it (its test route names the proxy), with the built-in
// host names and their certificate checks unchanged.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tools/sandbox/sandbox_state.h"

namespace vorlan::sandbox {

inline constexpr std::string_view kProxyPortFile = "proxy-port";
inline constexpr std::string_view kProxyEnvFile = "sandbox-proxy.env";

// What the proxy tunnels: "host:port" of each endpoint to `local_port`.
std::map<std::string, int> ProxyRoutes(const std::vector<Endpoint>& endpoints, int local_port);

// The VORLAN_TEST_CONNECT_TO value that sends each endpoint through the
// proxy on `proxy_port`, named "localhost" as wine needs it.
std::string ProxyConnectTo(const std::vector<Endpoint>& endpoints, int proxy_port);

// Writes `dir`/proxy-port and `dir`/sandbox-proxy.env (the shell export
// of ProxyConnectTo), each atomically; call before WriteState, whose
// sandbox.env tells readers that the sandbox serves.
Status WriteProxyState(const std::string& dir, const std::vector<Endpoint>& endpoints,
                       int proxy_port);
void RemoveProxyState(const std::string& dir);

}  // namespace vorlan::sandbox
