// The WinHTTP transport against real HTTPS servers: vorlan-transport-peer
// runs them on the Linux side of wine, behind a CONNECT proxy, and the
// test route (a connect-to entry naming that proxy) reaches them with the
// program's kind of host names. The peer's CA is trusted through the
// prefix's root store, as the system's trust is all WinHTTP uses.
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "httpx/client.h"
#include "httpx/exchange.h"
#include "tests/support/matchers.h"
#include "tests/support/read_all.h"
#include "tests/support/windows_root_store.h"

namespace vorlan::httpx {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::ReadAll;
using namespace std::chrono_literals;

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

class WinHttpExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* dir = std::getenv("VORLAN_TEST_PEER_DIR");
    ASSERT_NE(dir, nullptr) << "VORLAN_TEST_PEER_DIR must name the state directory of "
                               "vorlan-transport-peer; ctest sets it";
    peer_dir_ = dir;
    proxy_port_ = ReadLine(peer_dir_ + "/proxy-port");
    ASSERT_FALSE(proxy_port_.empty()) << "the peer in " << peer_dir_ << " is not serving";
    ASSERT_THAT(test_support::TrustInRootStore(peer_dir_ + "/trusted/ca.pem"), IsOk());
    // So that a lost trust and a failed handshake tell themselves apart.
    ASSERT_THAT(test_support::CheckSystemTrusts(peer_dir_ + "/trusted/server.pem"), IsOk());
  }

  void SetUp() override {
    // wine answers an IP address in a URL with error 12157, so the proxy
    // goes by name too.
    for (const char* host : {"api.vorlan.test", "mismatch.vorlan.test", "stranger.vorlan.test"}) {
      client_.Transport.ConnectTo.push_back(std::string(host) + ":443:localhost:" + proxy_port_);
    }
  }

  Result<Response> Get(std::string_view url, const Context& ctx = Context::Background()) {
    Result<Request> request = NewRequest("GET", url);
    if (!request) return request.error();
    request->SetHeader("Authorization", "Bearer secret-key");
    return client_.Do(ctx, *request);
  }

  static std::string peer_dir_;
  static std::string proxy_port_;
  Client client_;
};

std::string WinHttpExchangeTest::peer_dir_;
std::string WinHttpExchangeTest::proxy_port_;

TEST_F(WinHttpExchangeTest, ReachesTheServerByItsBuiltInNameThroughTheTestRoute) {
  Result<Response> response = Get("https://api.vorlan.test/echo");
  ASSERT_THAT(response, IsOk());
  EXPECT_EQ(response->StatusCode, 200);
  EXPECT_EQ(response->Status, "200 OK");
  EXPECT_EQ(response->URL.Text, "https://api.vorlan.test/echo");
  EXPECT_THAT(ReadAll(*response->Body),
              HasValue(std::string("host=api.vorlan.test auth=Bearer secret-key")));

  // Header values go out as the bytes they are.
  Result<Request> request = NewRequest("GET", "https://api.vorlan.test/echo");
  ASSERT_THAT(request, IsOk());
  request->SetHeader("Authorization",
                     "Bearer sk-gr\xC3\xBC\xC3\x9F"
                     "e");
  response = client_.Do(Context::Background(), *request);
  ASSERT_THAT(response, IsOk());
  EXPECT_THAT(ReadAll(*response->Body),
              HasValue(std::string("host=api.vorlan.test auth=Bearer sk-gr\xC3\xBC\xC3\x9F"
                                   "e")));
}

TEST_F(WinHttpExchangeTest, ARedirectComesBackToTheClientToFollow) {
  Result<std::unique_ptr<Exchange>> exchange =
      NewExchange(client_.Transport, Context::Background(), std::nullopt);
  ASSERT_THAT(exchange, IsOk());
  Result<Request> request = NewRequest("GET", "https://api.vorlan.test/redirect");
  ASSERT_THAT(request, IsOk());
  Result<ResponseHead> head = (*exchange)->Send(*request);
  ASSERT_THAT(head, IsOk());
  EXPECT_EQ(head->StatusCode, 302);
  EXPECT_EQ(head->Reason, "Found");
  EXPECT_EQ(head->Location, "/echo");

  std::vector<std::string> checked;
  client_.CheckRedirect = [&](const Request& next, std::size_t) -> Status {
    checked.push_back(next.URL.Text);
    return Ok();
  };
  Result<Response> response = Get("https://api.vorlan.test/redirect");
  ASSERT_THAT(response, IsOk());
  EXPECT_EQ(response->URL.Text, "https://api.vorlan.test/echo");
  EXPECT_EQ(checked, std::vector<std::string>{"https://api.vorlan.test/echo"});
  EXPECT_THAT(ReadAll(*response->Body),
              HasValue(std::string("host=api.vorlan.test auth=Bearer secret-key")));
}

// WinHTTP must not resolve dot segments: the URL built is the URL asked.
TEST_F(WinHttpExchangeTest, SendsThePathAsBuilt) {
  for (const std::string path : {"/target/./a/../b", "/target/..", "/target/%2e%2E/x"}) {
    SCOPED_TRACE(path);
    Result<Response> response = Get("https://api.vorlan.test" + path);
    ASSERT_THAT(response, IsOk());
    // Through a tunnel wine may put the whole URL in the request line.
    Result<std::string> target = ReadAll(*response->Body);
    ASSERT_THAT(target, IsOk());
    EXPECT_THAT(*target, ::testing::AnyOf(path, "https://api.vorlan.test" + path));
  }
}

TEST_F(WinHttpExchangeTest, ARedirectLoopStopsAfterTenRedirects) {
  const std::string loop = "https://api.vorlan.test/loop";
  EXPECT_THAT(Get(loop), ErrorIs("Get \"" + loop + "\": stopped after 10 redirects"));
  Result<Response> count = Get("https://api.vorlan.test/loop-requests");
  ASSERT_THAT(count, IsOk());
  EXPECT_THAT(ReadAll(*count->Body), HasValue(std::string("10")));
}

TEST_F(WinHttpExchangeTest, StatusTextComesFromTheServer) {
  struct Case {
    const char* path;
    int code;
    const char* status;
  } cases[] = {
      {"/status/401", 401, "401 Unauthorized"},
      {"/status/403", 403, "403 Forbidden"},
      {"/status/500", 500, "500 Internal Server Error"},
      // The server's words for a code without a standard text of its own.
      {"/status/599", 599, "599 Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<Response> response = Get(std::string("https://api.vorlan.test") + c.path);
    ASSERT_THAT(response, IsOk());
    EXPECT_EQ(response->StatusCode, c.code);
    EXPECT_EQ(response->Status, c.status);
  }
}

TEST_F(WinHttpExchangeTest, StreamsALargeBodyIntact) {
  std::string expected(8 << 20, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = static_cast<char>('a' + (i * 7) % 26);
  }
  Result<Response> response = Get("https://api.vorlan.test/big");
  ASSERT_THAT(response, IsOk());
  Result<std::string> body = ReadAll(*response->Body);
  ASSERT_THAT(body, IsOk());
  EXPECT_TRUE(*body == expected) << "read " << body->size() << " bytes";
}

TEST_F(WinHttpExchangeTest, TheTimeLimitAndTheContextEndAStalledBodyRead) {
  // Enough for wine's handshake on a loaded machine, far short of the stall.
  client_.Timeout = 2s;
  Result<Response> timed = Get("https://api.vorlan.test/stall");
  ASSERT_THAT(timed, IsOk());
  Result<std::string> read = ReadAll(*timed->Body);
  EXPECT_THAT(read, ErrorIs("time limit exceeded while reading body"));
  EXPECT_TRUE(Is(read.error(), ErrorCode::kDeadlineExceeded));
  // The body stays failed; reading again waits for nothing.
  char byte;
  EXPECT_THAT(timed->Body->Read({&byte, 1}), ErrorIs("time limit exceeded while reading body"));

  client_.Timeout = 0s;
  const Context cancelled = Context::WithCancel(Context::Background());
  Result<Response> response = Get("https://api.vorlan.test/stall", cancelled);
  ASSERT_THAT(response, IsOk());
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancelled.Cancel();
  });
  read = ReadAll(*response->Body);
  canceller.join();
  EXPECT_THAT(read, ErrorIs("context canceled"));
  EXPECT_TRUE(Is(read.error(), ErrorCode::kCancelled));
}

TEST_F(WinHttpExchangeTest, CertificatesTheSystemDoesNotTrustAreRefusedBeforeTheRequest) {
  // Windows says which check failed; wine fails the handshake as a whole
  // (error 12157, no secure-failure callback).
  const auto refused = [](const std::string& url, const std::string& windows_reason) {
    return ::testing::AnyOf(ErrorIs("Get \"" + url + "\": " + windows_reason),
                            ErrorIs("Get \"" + url + "\": TLS handshake failed"));
  };
  EXPECT_THAT(
      Get("https://stranger.vorlan.test/secret"),
      refused("https://stranger.vorlan.test/secret", "certificate signed by unknown authority"));
  EXPECT_THAT(
      Get("https://mismatch.vorlan.test/echo"),
      refused("https://mismatch.vorlan.test/echo", "certificate is not valid for the host name"));
  // Nothing, the Authorization header least of all, reached the stranger.
  Result<Response> count = Get("https://api.vorlan.test/stranger-requests");
  ASSERT_THAT(count, IsOk());
  EXPECT_THAT(ReadAll(*count->Body), HasValue(std::string("0")));
}

TEST_F(WinHttpExchangeTest, FailuresBeforeAnAnswerReadWell) {
  client_.Transport.ConnectTo = {"api.vorlan.test:443:localhost:" +
                                 ReadLine(peer_dir_ + "/closed-port")};
  EXPECT_THAT(Get("https://api.vorlan.test/echo"),
              ErrorIs("Get \"https://api.vorlan.test/echo\": could not connect to the server"));
  const std::string direct = "http://localhost:" + ReadLine(peer_dir_ + "/closed-port") + "/";
  client_.Transport.ConnectTo.clear();
  EXPECT_THAT(Get(direct), ErrorIs("Get \"" + direct + "\": could not connect to the server"));

  EXPECT_THAT(Get("ftp://api.vorlan.test/echo"),
              ErrorIs("Get \"ftp://api.vorlan.test/echo\": unsupported protocol scheme \"ftp\""));
  client_.Transport.ConnectTo = {"api.vorlan.test:443"};
  EXPECT_THAT(Get("https://api.vorlan.test/echo"),
              ErrorIs("Get \"https://api.vorlan.test/echo\": connect-to entry "
                      "\"api.vorlan.test:443\" is not HOST:PORT:ADDR:PORT2"));

  const Context cancelled = Context::WithCancel(Context::Background());
  cancelled.Cancel();
  client_.Transport.ConnectTo.clear();
  EXPECT_THAT(Get("https://api.vorlan.test/echo", cancelled),
              ErrorIs("Get \"https://api.vorlan.test/echo\": context canceled"));
}

}  // namespace
}  // namespace vorlan::httpx
