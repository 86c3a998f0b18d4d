#include "catalog/client.h"

#include <atomic>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/text.h"
#include "tests/support/cost_report.h"
#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "vorlan/build_settings.h"

namespace vorlan::catalog {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::vorlan::testing::ErrorIs;
using ::vorlan::testing::HasValue;
using ::vorlan::testing::HttpsServer;
using ::vorlan::testing::IsOk;
using ::vorlan::testing::TempDir;
using ::vorlan::testing::TestCertificates;
using namespace std::chrono_literals;

constexpr const char* kKey = "sk-test-key";

class CatalogClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<httpx::URL> origin = httpx::ParseURL(settings::kServiceAPIOrigin);
    ASSERT_THAT(origin, IsOk());
    service_host_ = origin->Host;
    // The certificate names the built-in host, so that TLS under that name can succeed against
    // this server.
    Result<TestCertificates> certificates =
        testing::MakeTestCertificates(dir_.path(), {service_host_});
    ASSERT_THAT(certificates, IsOk());
    certificates_ = *certificates;
    server_ = std::make_unique<HttpsServer>(certificates_);
    // Answers as the catalog does when the key is right, 401 otherwise.
    server_->Routes().Get("/v1/models",
                          [this](const httplib::Request& req, httplib::Response& res) {
                            ++requests_;
                            std::lock_guard lock(mutex_);
                            seen_path_ = req.path;
                            seen_authorization_ = req.get_header_value("Authorization");
                            if (seen_authorization_ != "Bearer " + expected_key_) {
                              res.status = 401;
                              return;
                            }
                            res.set_content(body_, "application/json");
                          });
  }

  // A separate step, so that a test can add routes and handlers before the server listens.
  void StartServer() { ASSERT_THAT(server_->Start(), IsOk()); }

  // A client for the loopback server, trusting the test CA.
  Client LoopbackClient(std::string base_url = "") const {
    httpx::Client http;
    http.Transport.ExtraCAFiles = {certificates_.CAFile};
    Client client = NewClient(http);
    client.BaseURL = base_url.empty() ? server_->Origin() : base_url;
    return client;
  }

  std::string At(std::string_view path) const { return server_->Origin() + std::string(path); }

  // Declared first and so destroyed last: the certificate files are made in it.
  TempDir dir_;
  std::string service_host_;
  TestCertificates certificates_;
  std::unique_ptr<HttpsServer> server_;
  // Rows come as bare strings and as objects with an id; "video-1" is there to be filtered out,
  // leaving "gpt-6" and "gpt-5.6-codex".
  std::string body_ = R"({"data": ["gpt-6", "video-1", {"id": "gpt-5.6-codex"}]})";
  std::string expected_key_ = kKey;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::string seen_path_;
  std::string seen_authorization_;
};

TEST_F(CatalogClientTest, AsksTheBuiltInOriginWithTheKeyAsBearer) {
  // Every header apart from Authorization must be free of the key.
  server_->Routes().set_pre_routing_handler(
      [](const httplib::Request& req, httplib::Response& res) {
        for (const auto& [name, value] : req.headers) {
          if (name != "Authorization" && value.find(kKey) != std::string::npos) {
            res.status = 400;
            return httplib::Server::HandlerResponse::Handled;
          }
        }
        // The raw target includes the query, so an added query string would fail as well as a
        // wrong path.
        if (req.target != "/v1/models") {
          res.status = 404;
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  StartServer();
  httpx::Client http;
  http.Transport.ExtraCAFiles = {certificates_.CAFile};
  // Sends connections meant for port 443 of the built-in host to the loopback server. The URL
  // stays as NewClient set it, so the default origin is tested without leaving the machine.
  http.Transport.ConnectTo = {Sprintf("%s:443:127.0.0.1:%d", service_host_, server_->Port())};

  EXPECT_THAT(NewClient(http).Models(Context::Background(), kKey),
              HasValue(std::vector<std::string>{"gpt-6", "gpt-5.6-codex"}));
  EXPECT_EQ(seen_authorization_, std::string("Bearer ") + kKey);
}

TEST(NewClientTest, BuildsItsOwnHTTPClientOnlyWhenHandedNone) {
  const Client fallback = NewClient(std::nullopt);
  EXPECT_EQ(fallback.BaseURL, settings::kServiceAPIOrigin);
  ASSERT_TRUE(fallback.HTTPClient.has_value());
  EXPECT_EQ(fallback.HTTPClient->Timeout, kRequestTimeout);

  httpx::Client given;
  given.Timeout = 3s;
  const Client handed = NewClient(given);
  ASSERT_TRUE(handed.HTTPClient.has_value());
  EXPECT_EQ(handed.HTTPClient->Timeout, 3s);
}

TEST_F(CatalogClientTest, BaseURLKeepsItsPathWithoutTrailingSlashes) {
  // A second path tells the two cases apart: this list is reached only if "/api" is kept. It
  // answers under "models" alone, so the fallback from an absent "data" is used too.
  server_->Routes().Get("/api/v1/models",
                        [this](const httplib::Request& req, httplib::Response& res) {
                          std::lock_guard lock(mutex_);
                          seen_path_ = req.path;
                          res.set_content(R"({"models": ["gpt-6.1"]})", "application/json");
                        });
  StartServer();

  EXPECT_THAT(LoopbackClient(At("/api//")).Models(Context::Background(), kKey),
              HasValue(std::vector<std::string>{"gpt-6.1"}));
  EXPECT_EQ(seen_path_, "/api/v1/models");
  EXPECT_THAT(LoopbackClient(At("//")).Models(Context::Background(), kKey), IsOk());
  EXPECT_EQ(seen_path_, "/v1/models");
}

TEST_F(CatalogClientTest, BadKeysAreRefusedWithoutARequest) {
  StartServer();
  // The outer space and newline fail the trim comparison, as does the multi-byte Unicode space in
  // the last key; the inner tab and the 0x7f byte survive trimming and are caught by
  // containsControl.
  for (const char* key : {"", " sk", "sk\n", "s\tk", "sk\x7f", "\xE3\x80\x80sk"}) {
    SCOPED_TRACE(text::Quote(key));
    EXPECT_THAT(LoopbackClient().Models(Context::Background(), key), ErrorIs("API key is invalid"));
  }
  EXPECT_EQ(requests_, 0);

  // Bytes above 0x7f are allowed in a key. The literal is split because a hex escape takes as many
  // digits as follow, and the "e" would otherwise join \x9F.
  expected_key_ =
      "sk-gr\xC3\xBC\xC3\x9F"
      "e";
  EXPECT_THAT(LoopbackClient().Models(Context::Background(), expected_key_), IsOk());
  EXPECT_EQ(requests_, 1);
}

TEST_F(CatalogClientTest, BaseURLMustBeAnOriginWithAnOptionalPath) {
  // Each base is refused before a request, so the server is not started. In order: text that is no
  // URL, a missing scheme, user info, a query, a fragment, and a port above 65535.
  for (const char* base : {"not a url", "api.example.test", "https://user@api.example.test",
                           "https://api.example.test/?x=1", "https://api.example.test/#top",
                           "https://api.example.test:99999"}) {
    SCOPED_TRACE(base);
    EXPECT_THAT(LoopbackClient(base).Models(Context::Background(), kKey),
                ErrorIs("model catalog base URL is invalid"));
  }
}

TEST_F(CatalogClientTest, FailureStatusesCarryTheStatusText) {
  // The wanted status is part of the base path: "/status/403" leads to "/status/403/v1/models".
  // The body is a valid list, so only the status can cause the error.
  server_->Routes().Get(R"(/status/(\d+)/v1/models)",
                        [](const httplib::Request& req, httplib::Response& res) {
                          res.status = std::stoi(req.matches[1]);
                          res.set_content(R"({"data": ["gpt-6"]})", "application/json");
                        });
  StartServer();
  struct Case {
    int code;
    const char* message;
    bool authentication;
  } cases[] = {
      {401, "model catalog returned HTTP 401 Unauthorized", true},
      {403, "model catalog returned HTTP 403 Forbidden", true},
      {500, "model catalog returned HTTP 500 Internal Server Error", false},
      {404, "model catalog returned HTTP 404 Not Found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Result<std::vector<std::string>> models =
        LoopbackClient(At("/status/" + std::to_string(c.code))).Models(Context::Background(), kKey);
    ASSERT_THAT(models, ErrorIs(c.message));
    const HTTPError* payload = As<HTTPError>(models.error());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->StatusCode, c.code);
    EXPECT_EQ(IsAuthenticationError(models.error()), c.authentication);
    // %w keeps the original error in the chain, so its payload is still found; %v copies only the
    // text and loses it.
    EXPECT_EQ(IsAuthenticationError(Errorf("check API key: %w", models.error())), c.authentication);
    EXPECT_FALSE(IsAuthenticationError(Errorf("check API key: %v", models.error())));
  }
  EXPECT_EQ(HTTPError::MessageOf(nullptr), "model catalog request failed");
}

TEST_F(CatalogClientTest, RedirectsStayOnTheCatalogOrigin) {
  // Shares the certificate and would serve a valid list, so a refusal can only come from the
  // different port.
  HttpsServer other_port(certificates_);
  other_port.Routes().Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data": ["gpt-6"]})", "application/json");
  });
  ASSERT_THAT(other_port.Start(), IsOk());
  std::string target;
  server_->Routes().Get(
      "/redirect/v1/models",
      [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target, 302); });
  server_->Routes().Get("/moved/list", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(R"({"data": ["gpt-6-mini"], "q": ")" + req.get_param_value("q") + "\"}",
                    "application/json");
  });
  StartServer();
  const std::string port = std::to_string(server_->Port());

  // A new path and a query on the same origin are allowed.
  target = "/moved/list?q=1";
  EXPECT_THAT(LoopbackClient(At("/redirect")).Models(Context::Background(), kKey),
              HasValue(std::vector<std::string>{"gpt-6-mini"}));
  target = "HTTPS://127.0.0.1:" + port + "/moved/list";
  EXPECT_THAT(LoopbackClient(At("/redirect")).Models(Context::Background(), kKey), IsOk());

  // Each target differs from the origin in one respect: scheme, host name, port, user info,
  // fragment. "localhost" may reach the same server, but only the names are compared.
  for (const std::string& foreign :
       {"http://127.0.0.1:" + port + "/moved/list", "https://localhost:" + port + "/moved/list",
        other_port.Origin() + "/v1/models", "https://user@127.0.0.1:" + port + "/moved/list",
        At("/moved/list#part")}) {
    SCOPED_TRACE(foreign);
    target = foreign;
    Result<httpx::URL> resolved = httpx::ParseURL(foreign);
    ASSERT_THAT(resolved, IsOk());
    // The Get prefix shows that the redirect policy stopped the hop; the check Models makes after
    // the response returns the bare text.
    EXPECT_THAT(LoopbackClient(At("/redirect")).Models(Context::Background(), kKey),
                ErrorIs("Get \"" + resolved->Text +
                        "\": model catalog redirected to an unexpected origin"));
  }
}

TEST_F(CatalogClientTest, ARedirectBackToTheSameURLStopsAfterTen) {
  std::atomic<int> requests{0};
  server_->Routes().Get("/loop/v1/models", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_redirect(At("/loop/v1/models"), 302);
  });
  StartServer();
  const testing::CostReport cost("catalog_loop");
  EXPECT_THAT(LoopbackClient(At("/loop")).Models(Context::Background(), kKey),
              ErrorIs("Get \"" + At("/loop/v1/models") + "\": stopped after 10 redirects"));
  cost.Record(static_cast<std::size_t>(requests.load()));
  EXPECT_EQ(requests, 10);
}

TEST_F(CatalogClientTest, BodyCapIsFourMebibytes) {
  StartServer();
  const std::string json = R"({"data": ["gpt-6"]})";
  // Spaces after the value are valid JSON, so size is all that changes: 19 bytes of JSON and
  // 4194285 spaces make exactly 4 << 20.
  body_ = json + std::string(4194304 - json.size(), ' ');
  EXPECT_THAT(LoopbackClient().Models(Context::Background(), kKey),
              HasValue(std::vector<std::string>{"gpt-6"}));
  // One byte more, 4194305, must fail.
  body_ += ' ';
  EXPECT_THAT(LoopbackClient().Models(Context::Background(), kKey),
              ErrorIs("model catalog response exceeds size limit"));
}

TEST_F(CatalogClientTest, RowsAreFilteredAndTakenOnce) {
  StartServer();
  // "models" is read only when "data" has no rows, and the two are not merged. Identifiers are
  // trimmed first, so " gpt-6 " repeats "gpt-6"; repeats are matched with case, so "GPT-6" stays
  // beside "gpt-6".
  struct Case {
    std::string body;
    std::vector<std::string> models;
  } cases[] = {
      {R"({"data": [], "models": ["gpt-6"]})", {"gpt-6"}},
      {R"({"data": ["gpt-6"], "models": ["gpt-6.1"]})", {"gpt-6"}},
      // Rows that yield nothing still count as rows of "data".
      {R"({"data": [5, null], "models": ["gpt-6.1"]})", {}},
      {R"({"data": ["gpt-6", {"id": " gpt-6.1-codex "}, {"id": 5}, 7, null]})",
       {"gpt-6", "gpt-6.1-codex"}},
      {R"({"data": ["gpt-6", "GPT-6", "gpt-6", " gpt-6 ", "GPT-6.1", "gpt-6.2", "sora-gpt-6"]})",
       {"gpt-6", "GPT-6", "GPT-6.1"}},
      {R"({"data": ["claude", "gpt-6-video"]})", {}},
      // An identifier with a control character could never be chosen.
      {R"({"data": ["gpt-6\u001b[2J", {"id": "gpt-6.1\u009b2J"}, "gpt-6\u007f", "gpt-6-mini"]})",
       {"gpt-6-mini"}},
      // A number nobody reads is not converted.
      {R"({"created":1e309,"data":["gpt-6"]})", {"gpt-6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    body_ = c.body;
    EXPECT_THAT(LoopbackClient().Models(Context::Background(), kKey), HasValue(c.models));
  }
}

TEST_F(CatalogClientTest, TransportErrorsPassUpUnchanged) {
  server_->Routes().Get("/slow/v1/models", [](const httplib::Request&, httplib::Response& res) {
    // Nothing is sent until the handler returns, so the 200 ms limit set below runs out while the
    // client waits for headers.
    std::this_thread::sleep_for(600ms);
    res.set_content("{}", "application/json");
  });
  StartServer();
  Client client = LoopbackClient(At("/slow"));
  client.HTTPClient->Timeout = 200ms;

  EXPECT_THAT(
      client.Models(Context::Background(), kKey),
      ErrorIs("Get \"" + At("/slow/v1/models") + "\": time limit exceeded while awaiting headers"));
}

}  // namespace
}  // namespace vorlan::catalog
