// vorlan-sandbox: the outside services of vorlan on loopback HTTPS, signed
// by a throw-away CA, for the demo and the end-to-end tests.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "base/format.h"
#include "base/paths.h"
#include "os/file_system.h"
#include "os/host.h"
#include "tests/support/absolute_form.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/test_ca.h"
#include "tools/sandbox/api_access.h"
#include "tools/sandbox/catalog_service.h"
#include "tools/sandbox/git_service.h"
#include "tools/sandbox/port_sharing.h"
#include "tools/sandbox/proxy_state.h"
#include "tools/sandbox/release_service.h"
#include "tools/sandbox/request_log.h"
#include "tools/sandbox/responses_service.h"
#include "tools/sandbox/sandbox_options.h"
#include "tools/sandbox/sandbox_state.h"
#include "tools/sandbox/stop_signal.h"
#include "vorlan/build_settings.h"

namespace vorlan::sandbox {
namespace {

int Fail(const Error& error) {
  std::fprintf(stderr, "vorlan-sandbox: %s\n", error.Message().c_str());
  return 1;
}

int Run(const std::vector<std::string>& args) {
  Result<SandboxOptions> options = ParseSandboxArgs(args);
  if (!options) {
    std::fprintf(stderr, "vorlan-sandbox: %s\n%s", options.error().Message().c_str(),
                 SandboxUsage().c_str());
    return 2;
  }
  if (options->Help) {
    std::fputs(SandboxUsage().c_str(), stdout);
    return 0;
  }
  // Before the server starts its threads, so that they inherit the mask.
  BlockStopSignals();

  Result<std::string> state_dir = os::AbsolutePath(options->StateDir);
  if (!state_dir) return Fail(state_dir.error());
  if (Status made = os::MkdirAll(os::HostFileSystem(), *state_dir, 0700); !made) {
    return Fail(made.error());
  }
  Result<Endpoint> catalog = EndpointOf(settings::kServiceAPIOrigin);
  if (!catalog) return Fail(catalog.error());
  Result<Endpoint> release = EndpointOf(settings::kReleaseOrigin);
  if (!release) return Fail(release.error());
  Result<testing::TestCertificates> certificates =
      testing::MakeTestCertificates(*state_dir, BuiltInHosts());
  if (!certificates) return Fail(certificates.error());

  httplib::SSLServer server(certificates->CertFile.c_str(), certificates->KeyFile.c_str());
  if (!server.is_valid()) return Fail(Error("the server certificate or key is not usable"));
  // Idle keep-alive connections would hold up the shutdown.
  server.set_keep_alive_timeout(1);
  RefuseSharedPorts(server);
  testing::AcceptAbsoluteForm(server);
  Result<std::unique_ptr<RequestLog>> log = RequestLog::Create(*state_dir);
  if (!log) return Fail(log.error());
  const APIAccess access{options->Key, std::move(*log)};
  RegisterCatalogService(server, {access, options->Models});
  RegisterResponsesService(server, access);
  RegisterUnknownAPIPaths(server, access);
  RegisterGitService(server, {DefaultMirrorManifest(), options->PluginsFailure});
  if (!options->ReleaseDir.empty()) {
    Result<std::string> release_dir = os::AbsolutePath(options->ReleaseDir);
    if (!release_dir) return Fail(release_dir.error());
    RegisterReleaseService(server, {*release_dir, options->ReleaseFailureMode});
  }

  const int port = options->Port == 0
                       ? server.bind_to_any_port("127.0.0.1")
                       : (server.bind_to_port("127.0.0.1", options->Port) ? options->Port : -1);
  if (port < 0) return Fail(Errorf("cannot listen on 127.0.0.1:%d", options->Port));

  const std::vector<Endpoint> endpoints = {
      *catalog, {settings::kGitHost, 443}, {settings::kRawContentHost, 443}, *release};
  testing::ConnectProxy proxy(ProxyRoutes(endpoints, port));
  if (Status started = proxy.Start(); !started) return Fail(started.error());
  if (Status written = WriteProxyState(*state_dir, endpoints, proxy.Port()); !written) {
    return Fail(written.error());
  }
  const SandboxState state{certificates->CAFile, ConnectTo(endpoints, port), port};
  if (Status written = WriteState(*state_dir, state); !written) return Fail(written.error());

  std::atomic<bool> listen_failed = false;
  std::thread serving([&] {
    if (!server.listen_after_bind()) {
      listen_failed = true;
      RaiseStopSignal();
    }
  });
  std::printf("vorlan-sandbox: serving %s on https://127.0.0.1:%d (CA %s)\n",
              settings::kServiceAPIOrigin, port, certificates->CAFile.c_str());
  std::fflush(stdout);

  WaitForStopSignal();
  server.stop();
  serving.join();
  RemoveState(*state_dir);
  RemoveProxyState(*state_dir);
  return listen_failed ? 1 : 0;
}

}  // namespace
}  // namespace vorlan::sandbox

int main(int argc, char** argv) {
  return vorlan::sandbox::Run(std::vector<std::string>(argv + 1, argv + argc));
}
