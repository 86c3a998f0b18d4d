/*
 * Works out which host and port an https origin stands for and records in the state directory how
 * clients reach the sandbox instead. EndpointOf serves both the certificate's host list and the
 * connect-to entries, so the two rest on the same reading of an origin. The files are replaced
 * whole, port before sandbox.env, and removed in the reverse order, so that the env file does not
 * outlast the port file.
 */
#include "tools/sandbox/sandbox_state.h"

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "files/atomic_replace.h"
#include "httpx/url.h"
#include "os/file_system.h"
#include "profile/shell_value.h"
#include "vorlan/build_settings.h"

namespace vorlan::sandbox {
namespace {

constexpr os::FileMode kStateMode = 0644;

}  // namespace

Status WriteStateFile(const std::string& dir, std::string_view name, std::string_view content) {
  return files::ReplaceAtomically(os::HostFileSystem(), paths::Join(dir, name), ".sandbox-tmp-",
                                  kStateMode,
                                  [content](os::File& file) { return file.Write(content); });
}

Result<Endpoint> EndpointOf(std::string_view origin) {
  VORLAN_TRY_ASSIGN(const httpx::URL url, httpx::ParseURL(origin));
  if (url.Scheme != "https" || url.Host.empty()) {
    return Errorf("origin %q is not an https origin", origin);
  }
  Endpoint endpoint{url.Host, 443};
  // The last colon starts a port unless a bracket closes after it: [::1] keeps 443, while
  // [::1]:8443 is split at the colon behind the bracket. The host keeps its brackets.
  if (const std::size_t colon = url.Host.rfind(':');
      colon != std::string::npos && url.Host.find(']', colon) == std::string::npos) {
    long long port = 0;
    // Unlike --port, an origin may not use 0, since a client has to connect to this port.
    if (!text::ParseInt64(std::string_view(url.Host).substr(colon + 1), port) || port <= 0 ||
        port > 65535) {
      return Errorf("origin %q has an invalid port", origin);
    }
    endpoint.Host = url.Host.substr(0, colon);
    endpoint.Port = static_cast<int>(port);
  }
  return endpoint;
}

std::vector<std::string> BuiltInHosts() {
  std::vector<std::string> hosts;
  for (const char* origin : {settings::kServiceAPIOrigin, settings::kReleaseOrigin}) {
    // An origin that does not parse is left out without an error; Run reports it from its own
    // EndpointOf calls.
    if (Result<Endpoint> endpoint = EndpointOf(origin)) hosts.push_back(endpoint->Host);
  }
  hosts.emplace_back(settings::kGitHost);
  hosts.emplace_back(settings::kRawContentHost);
  return hosts;
}

std::string ConnectTo(const std::vector<Endpoint>& endpoints, int local_port) {
  std::vector<std::string> entries;
  for (const Endpoint& endpoint : endpoints) {
    entries.push_back(Sprintf("%s:%d:127.0.0.1:%d", endpoint.Host, endpoint.Port, local_port));
  }
  return text::Join(entries, ",");
}

Status WriteState(const std::string& dir, const SandboxState& state) {
  VORLAN_TRY(WriteStateFile(dir, kPortFile, Sprintf("%d\n", state.Port)));
  const std::string env =
      "# Written by vorlan-sandbox while it serves; source it to point a dev build at it.\n" +
      Sprintf("export VORLAN_TEST_CA_FILE=%s\n", profile::shellQuote(state.CAFile)) +
      Sprintf("export VORLAN_TEST_CONNECT_TO=%s\n", profile::shellQuote(state.ConnectTo));
  return WriteStateFile(dir, kEnvFile, env);
}

void RemoveState(const std::string& dir) {
  const os::FileSystem& files = os::HostFileSystem();
  std::ignore = files.Remove(paths::Join(dir, kEnvFile));
  std::ignore = files.Remove(paths::Join(dir, kPortFile));
}

}  // namespace vorlan::sandbox
