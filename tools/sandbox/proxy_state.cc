/*
 * Turns the list of endpoints into the proxy's routing table and into the files that lead a
 * Windows build to the proxy. All endpoints share one port, so only the host and port in front
 * tell the entries apart. The port file is written first and removed last, so a reader who finds
 * sandbox-proxy.env can expect proxy-port as well.
 */
#include "tools/sandbox/proxy_state.h"

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "os/file_system.h"
#include "profile/shell_value.h"

namespace vorlan::sandbox {
std::map<std::string, int> ProxyRoutes(const std::vector<Endpoint>& endpoints, int local_port) {
  std::map<std::string, int> routes;
  for (const Endpoint& endpoint : endpoints) {
    // Host names are case-insensitive, so the keys are lower case: API.mirap.example with 443
    // becomes api.mirap.example:443. A repeated endpoint just overwrites its own entry.
    routes[Sprintf("%s:%d", text::ToLowerASCII(endpoint.Host), endpoint.Port)] = local_port;
  }
  return routes;
}

std::string ProxyConnectTo(const std::vector<Endpoint>& endpoints, int proxy_port) {
  std::vector<std::string> entries;
  for (const Endpoint& endpoint : endpoints) {
    entries.push_back(Sprintf("%s:%d:localhost:%d", endpoint.Host, endpoint.Port, proxy_port));
  }
  return text::Join(entries, ",");
}

Status WriteProxyState(const std::string& dir, const std::vector<Endpoint>& endpoints,
                       int proxy_port) {
  VORLAN_TRY(WriteStateFile(dir, kProxyPortFile, Sprintf("%d\n", proxy_port)));
  const std::string env =
      "# Written by vorlan-sandbox while it serves: the test route of a Windows build.\n" +
      Sprintf("export VORLAN_TEST_CONNECT_TO=%s\n",
              profile::shellQuote(ProxyConnectTo(endpoints, proxy_port)));
  return WriteStateFile(dir, kProxyEnvFile, env);
}

void RemoveProxyState(const std::string& dir) {
  const os::FileSystem& files = os::HostFileSystem();
  std::ignore = files.Remove(paths::Join(dir, kProxyEnvFile));
  std::ignore = files.Remove(paths::Join(dir, kProxyPortFile));
}

}  // namespace vorlan::sandbox
