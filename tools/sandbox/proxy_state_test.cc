#include "tools/sandbox/proxy_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/absolute_form.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tools/sandbox/catalog_service.h"

namespace vorlan::sandbox {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using vorlan::testing::IsOk;

// The capitals show that routes fold the case while connect-to entries keep the spelling, and 8443
// shows that an endpoint's own port is carried along.
const std::vector<Endpoint> kEndpoints = {{"API.mirap.example", 443}, {"relay.example", 8443}};

TEST(ProxyStateTest, RoutesEachEndpointAndNamesTheProxyByName) {
  EXPECT_THAT(ProxyRoutes(kEndpoints, 4000),
              ElementsAre(Pair("api.mirap.example:443", 4000), Pair("relay.example:8443", 4000)));
  EXPECT_EQ(ProxyConnectTo(kEndpoints, 5000),
            "API.mirap.example:443:localhost:5000,relay.example:8443:localhost:5000");

  vorlan::testing::TempDir dir;
  ASSERT_THAT(WriteProxyState(dir.path(), kEndpoints, 5000), IsOk());
  EXPECT_EQ(vorlan::testing::ReadFile(dir.Join("proxy-port")), "5000\n");
  EXPECT_THAT(vorlan::testing::ReadFile(dir.Join("sandbox-proxy.env")),
              ::testing::HasSubstr("export VORLAN_TEST_CONNECT_TO='API.mirap.example:443:"
                                   "localhost:5000,relay.example:8443:localhost:5000'\n"));
  RemoveProxyState(dir.path());
  // An empty directory also proves that the atomic writes left no temporary file behind.
  EXPECT_THAT(vorlan::testing::ListDir(dir.path()), ElementsAre());
}

TEST(ProxyStateTest, TheProxyTunnelsOnlyTheEndpointsToTheService) {
  vorlan::testing::TempDir dir;
  Result<vorlan::testing::TestCertificates> certificates =
      vorlan::testing::MakeTestCertificates(dir.path(), {"api.mirap.example", "other.example"});
  ASSERT_THAT(certificates, IsOk());
  vorlan::testing::HttpsServer server(*certificates);
  RegisterCatalogService(server.Routes(), {{"sk-right"}, {"gpt-6"}});
  ASSERT_THAT(server.Start(), IsOk());
  vorlan::testing::ConnectProxy proxy(ProxyRoutes({{"api.mirap.example", 443}}, server.Port()));
  ASSERT_THAT(proxy.Start(), IsOk());

  const auto get = [&](const char* host) {
    httplib::SSLClient client(host, 443);
    client.set_proxy("127.0.0.1", proxy.Port());
    client.set_ca_cert_path(certificates->CAFile.c_str());
    client.enable_server_certificate_verification(true);
    return client.Get("/v1/models", {{"Authorization", "Bearer sk-right"}});
  };
  httplib::Result through = get("api.mirap.example");
  ASSERT_TRUE(through) << httplib::to_string(through.error());
  EXPECT_EQ(through->status, 200);
  EXPECT_THAT(through->body, ::testing::HasSubstr("\"gpt-6\""));
  EXPECT_FALSE(get("other.example"));
}

// wine's WinHTTP names the whole URL in the request line, as a client
// talking to a proxy does.
TEST(ProxyStateTest, TheServiceRoutesARequestNamedByItsWholeURL) {
  httplib::Server server;
  vorlan::testing::AcceptAbsoluteForm(server);
  server.Get("/v1/models", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("path " + req.path + " target " + req.target, "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { std::ignore = server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // A client that takes the server for its proxy sends the absolute form.
  httplib::Client client("api.mirap.example", 443);
  client.set_proxy("127.0.0.1", port);
  httplib::Result result = client.Get("/v1/models?limit=2");
  server.stop();
  // Stop and join come before the assertions: a failed ASSERT returns from the test, and
  // destroying a joinable thread would terminate the process.
  serving.join();
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  // The handler must see the path without scheme, host or query, and the target with its query
  // kept.
  EXPECT_EQ(result->body, "path /v1/models target /v1/models?limit=2");
}

}  // namespace
}  // namespace vorlan::sandbox
