/*
 * Drives Client over real sockets on loopback, so that redirects, time limits and certificate
 * checks are seen from outside; ReadAtMost and withDefaultTimeout are tested without a network.
 * ClientTest holds an HTTPS server, its certificates and a client that trusts their authority; a
 * test registers the routes it needs, starts the server, then sends requests through Get. Handlers
 * run on the server's threads and report back through captured locals. RawResponder serves the
 * tests that need the exact bytes of a status line. Expected errors are spelled out in full, so
 * new wording in the client means new wording here.
 */
#include "httpx/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "httpx/redirect_policy.h"
#include "tests/support/cost_report.h"
#include "tests/support/emulation.h"
#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/read_all.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace vorlan::httpx {
namespace {

using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HttpsServer;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::ReadAll;
using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::TestCertificates;
using namespace std::chrono_literals;

// The test certificate is made for this name. Names under .test are reserved and have no public
// address, so a request for it needs a ConnectTo entry to reach the server.
constexpr const char* kNamedHost = "api.vorlan.test";

// Answers one plain-HTTP connection on loopback with fixed bytes, for
// status lines the HTTPS server cannot be made to send.
class RawResponder {
 public:
  explicit RawResponder(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one; getsockname below reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns, even before accept runs.
    thread_ = std::thread([this] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[1024];
      // Reads up to the blank line that ends the headers, however the request is split over reads.
      // That is the whole of a GET, which has no body here.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count <= 0) break;
        request.append(buffer, static_cast<std::size_t>(count));
      }
      std::ignore = ::write(connection, answer_.data(), answer_.size());
      ::close(connection);
    });
  }
  // The order matters: shutdown wakes an accept that no client reached, join waits until the
  // thread has finished with the members it uses, and then the descriptor can be closed.
  // Destroying a thread that was not joined would end the process.
  ~RawResponder() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class ClientTest : public ::testing::Test {
 protected:
  // Leaves the server unstarted, because its port and routes belong to a later step: a test adds
  // its routes and then calls StartServer.
  void SetUp() override {
    Result<TestCertificates> certificates =
        test_support::MakeTestCertificates(dir_.path(), {kNamedHost});
    ASSERT_THAT(certificates, IsOk());
    certificates_ = *certificates;
    server_ = std::make_unique<HttpsServer>(certificates_);
    client_.Transport.ExtraCAFiles = {certificates_.CAFile};
  }

  void StartServer() { ASSERT_THAT(server_->Start(), IsOk()); }

  std::string At(std::string_view path) const { return server_->Origin() + std::string(path); }

  // Adds an Authorization header to the request, so that a handler can tell whether credentials
  // survived a redirect. The client is a parameter because some tests send through a changed copy
  // of client_.
  Result<Response> Get(std::string_view url, const Client& client,
                       const Context& ctx = Context::Background()) {
    Result<Request> request = NewRequest("GET", url);
    if (!request) return request.error();
    request->SetHeader("Authorization", "Bearer secret-key");
    return client.Do(ctx, *request);
  }

  // Declared first and so destroyed last: the certificate files in it outlive the server and the
  // client.
  TempDir dir_;
  TestCertificates certificates_;
  std::unique_ptr<HttpsServer> server_;
  Client client_;
};

TEST_F(ClientTest, FollowsRedirectsAndNamesTheFinalURL) {
  server_->Routes().Get("/start", [](const httplib::Request&, httplib::Response& res) {
    // A relative Location replaces the last part of the current path, so /start leads to
    // /middle?step=2; the next hop covers the absolute form.
    res.set_redirect("middle?step=2", 302);
  });
  server_->Routes().Get("/middle", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(At("/end"), 301);
  });
  server_->Routes().Get("/end", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("done with " + req.get_header_value("Authorization"), "text/plain");
  });
  StartServer();
  std::vector<std::string> checked;
  // Replaces the default check, and with it the limit of ten. The recorded counts show that the
  // first redirect is checked after one request and the second after two.
  client_.CheckRedirect = [&](const Request& next, std::size_t requests_made) -> Status {
    checked.push_back(next.URL.Text + " after " + std::to_string(requests_made));
    return Ok();
  };

  Result<Response> response = Get(At("/start"), client_);
  ASSERT_THAT(response, IsOk());
  EXPECT_EQ(response->StatusCode, 200);
  EXPECT_EQ(response->Status, "200 OK");
  EXPECT_EQ(response->URL.Text, At("/end"));
  // Both hops stay on one origin, so the header set by Get is still there at the end.
  EXPECT_THAT(ReadAll(*response->Body), test_support::HasValue("done with Bearer secret-key"));
  EXPECT_EQ(checked,
            (std::vector<std::string>{At("/middle?step=2") + " after 1", At("/end") + " after 2"}));
}

TEST_F(ClientTest, ARedirectBodyIsLeftUnread) {
  // These are 4 MiB of one letter, so any part of the redirect's body that ran into the next
  // answer would spoil the comparison with "end".
  const std::string large(4 << 20, 'r');
  server_->Routes().Get("/start", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/end");
    res.set_content(large, "text/plain");
  });
  server_->Routes().Get("/end", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("end", "text/plain");
  });
  StartServer();

  Result<Response> response = Get(At("/start"), client_);
  ASSERT_THAT(response, IsOk());
  EXPECT_THAT(ReadAll(*response->Body), test_support::HasValue("end"));
}

TEST_F(ClientTest, ARefusedRedirectIsNotSent) {
  std::atomic<int> sent{0};
  server_->Routes().Get("/start", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/elsewhere", 302);
  });
  server_->Routes().Get("/elsewhere", [&](const httplib::Request&, httplib::Response&) { ++sent; });
  StartServer();
  // With no URL given, the policy refuses this redirect; the time limit is wide enough to play no
  // part.
  const Client client = WithRedirectPolicy(client_, 5s, ExactURLPolicy(std::nullopt));

  // The error names the refused target and not /start, since Do reports a refusal under the
  // request it was about to send.
  EXPECT_THAT(Get(At("/start"), client),
              ErrorIs("Get \"" + At("/elsewhere") + "\": redirect is not allowed"));
  EXPECT_EQ(sent, 0);
}

TEST_F(ClientTest, CredentialsStayWithTheirOrigin) {
  HttpsServer other(certificates_);
  // Starts with a text that no request sends, so an empty value at the end proves that the handler
  // ran and found no Authorization header.
  std::string seen = "not called";
  other.Routes().Get("/", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.get_header_value("Authorization");
    res.set_content("other", "text/plain");
  });
  ASSERT_THAT(other.Start(), IsOk());
  server_->Routes().Get("/start", [&](const httplib::Request&, httplib::Response& res) {
    // The second server listens on a port of its own, which makes it another origin although both
    // present the same certificates.
    res.set_redirect(other.Origin() + "/", 307);
  });
  StartServer();

  Result<Response> response = Get(At("/start"), client_);
  ASSERT_THAT(response, IsOk());
  EXPECT_EQ(response->URL.Text, other.Origin() + "/");
  EXPECT_EQ(seen, "");
}

TEST_F(ClientTest, StatusTextComesWithTheCode) {
  server_->Routes().Get(R"(/status/(\d+))",
                        [](const httplib::Request& req, httplib::Response& res) {
                          // The number in the path becomes the status, so one route serves all the
                          // cases.
                          res.status = std::stoi(req.matches[1]);
                          res.set_content("ignored", "text/plain");
                        });
  StartServer();
  struct Case {
    const char* path;
    int code;
    const char* status;
  } cases[] = {
      {"/status/401", 401, "401 Unauthorized"},
      {"/status/403", 403, "403 Forbidden"},
      {"/status/500", 500, "500 Internal Server Error"},
      // A redirect without a Location is the final answer.
      {"/status/302", 302, "302 Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<Response> response = Get(At(c.path), client_);
    ASSERT_THAT(response, IsOk());
    EXPECT_EQ(response->StatusCode, c.code);
    EXPECT_EQ(response->Status, c.status);
  }
}

// Covers four status lines: a reason sent by the server is kept, a missing one is filled in for a
// known code, 599 has no standard text and stays a bare number, and an interim 100 is skipped in
// favour of the 200 after it.
TEST(ClientStatusLineTest, TheReasonAsSentOrTheStandardText) {
  struct Case {
    const char* answer;
    const char* status;
  } cases[] = {
      {"HTTP/1.1 401 Key Revoked\r\nContent-Length: 0\r\n\r\n", "401 Key Revoked"},
      {"HTTP/1.1 401\r\nContent-Length: 0\r\n\r\n", "401 Unauthorized"},
      {"HTTP/1.1 599 \r\nContent-Length: 0\r\n\r\n", "599"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 Fine\r\nContent-Length: 0\r\n\r\n", "200 Fine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A responder answers a single connection, so each case needs a new one.
    RawResponder responder(c.answer);
    Result<Request> request = NewRequest("GET", responder.URL());
    ASSERT_THAT(request, IsOk());
    Result<Response> response = Client{}.Do(Context::Background(), *request);
    ASSERT_THAT(response, IsOk());
    EXPECT_EQ(response->Status, c.status);
  }
}

TEST(ClientDefaultsTest, ATimeLimitIsAddedOnlyWhereNoneIsSet) {
  Client given;
  given.Timeout = 15s;
  EXPECT_EQ(withDefaultTimeout(given, 120s).Timeout, 15s);
  // A negative limit counts as none, just like zero, and is replaced by the default.
  given.Timeout = -1s;
  EXPECT_EQ(withDefaultTimeout(given, 120s).Timeout, 120s);
  EXPECT_EQ(withDefaultTimeout(std::nullopt, 120s).Timeout, 120s);
}

TEST(ReadAtMostTest, StopsAtTheLimitOrAtTheEnd) {
  // Longer than three of ReadAtMost's 65536-byte chunks, so a limit of 150001 ends inside the
  // third chunk and a limit of 300000 is met by the end of the body at 200000.
  const std::string long_body(200000, 'x');
  const struct {
    std::string body;
    std::size_t limit;
    std::size_t read;
  } cases[] = {
      {"abc", 5, 3},
      {"abcdef", 4, 4},
      {"", 3, 0},
      {"abc", 0, 0},
      // Past one read's buffer.
      {long_body, 150001, 150001},
      {long_body, 300000, 200000},
  };
  for (const auto& c : cases) {
    StringReader body(c.body);
    EXPECT_THAT(ReadAtMost(body, c.limit), test_support::HasValue(c.body.substr(0, c.read)))
        << c.body.size() << " bytes, limit " << c.limit;
  }

  // Fails with something other than the end of input, which ReadAtMost must pass on as an error
  // instead of returning what it has so far.
  struct FailingReader final : Reader {
    Result<std::size_t> Read(std::span<char>) override { return Error("read tcp: reset"); }
  } failing;
  EXPECT_THAT(ReadAtMost(failing, 10), ErrorIs("read tcp: reset"));
}

TEST_F(ClientTest, AnUnreadableTrustAnchorFileIsReported) {
  // Needed although no route is set: At builds its URL from the running server's origin.
  StartServer();
  client_.Transport.ExtraCAFiles = {dir_.Join("missing.pem")};
  EXPECT_THAT(Get(At("/"), client_),
              ErrorIs("Get \"" + At("/") + "\": load trust anchors from " +
                      dir_.Join("missing.pem") + ": not a readable PEM file"));
}

TEST_F(ClientTest, StreamsALargeBodyIntact) {
  std::string body(8 << 20, '\0');
  // Steps of 7 run through all 26 letters (a, h, o, v, c and so on) before repeating. A lost or
  // swapped block whose size is a power of two shifts the pattern, since 26 does not divide it.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
  server_->Routes().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  StartServer();

  Result<Response> response = Get(At("/big"), client_);
  ASSERT_THAT(response, IsOk());
  Result<std::string> read = ReadAll(*response->Body);
  ASSERT_THAT(read, IsOk());
  // Compared inside EXPECT_TRUE so that a failure prints the size and not two texts of 8 MiB.
  EXPECT_TRUE(*read == body) << "read " << read->size() << " bytes";
}

TEST_F(ClientTest, SendsThePathAsBuilt) {
  std::vector<std::string> targets;
  // Runs before routing and answers the request itself, so no route has to match these odd paths.
  // The target is recorded as it came over the wire: dot segments must not be folded, nor escapes
  // decoded or changed in case.
  server_->Routes().set_pre_routing_handler(
      [&](const httplib::Request& req, httplib::Response& res) {
        targets.push_back(req.target);
        res.set_content("ok", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      });
  StartServer();
  for (const char* path : {"/a/./b/../c", "/raw/../x", "/raw/./x", "/%2e%2E/x"}) {
    EXPECT_THAT(Get(At(path), client_), IsOk()) << path;
  }
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/a/./b/../c", "/raw/../x", "/raw/./x", "/%2e%2E/x"}));
}

// A policy allows a redirect back to the same URL; the client's own check
// ends the loop, and without one only the time limit does.
TEST_F(ClientTest, ARedirectLoopStopsAfterTenRedirects) {
  std::atomic<int> requests{0};
  server_->Routes().Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_redirect("/loop", 302);
  });
  StartServer();
  // Room for ten exchanges on a slow host (qemu): the check, not the limit,
  // must end this loop.
  const Client client = WithRedirectPolicy(client_, 10s, ExactURLPolicy(*ParseURL(At("/loop"))));
  const test_support::CostReport cost("loop");
  EXPECT_THAT(Get(At("/loop"), client),
              ErrorIs("Get \"" + At("/loop") + "\": stopped after 10 redirects"));
  cost.Record(static_cast<std::size_t>(requests.load()));
  // The request to /loop counts as the first of the ten, so the tenth answer is the one whose
  // redirect is refused.
  EXPECT_EQ(requests, 10);

  Client unchecked = client_;
  // An empty check leaves the policy alone in charge, and it allows /loop. The deadline is shared
  // by all hops, so 300 ms end the loop; a limit restarted at each hop would let it run on.
  unchecked.CheckRedirect = nullptr;
  const auto started = std::chrono::steady_clock::now();
  Result<Response> response = Get(
      At("/loop"), WithRedirectPolicy(unchecked, 300ms, ExactURLPolicy(*ParseURL(At("/loop")))));
  EXPECT_THAT(response,
              ErrorIs("Get \"" + At("/loop") + "\": time limit exceeded while awaiting headers"));
  EXPECT_TRUE(Is(response.error(), ErrorCode::kDeadlineExceeded));
  // A wide margin over the 300 ms, for slow hosts: it shows that the loop ended, not how promptly.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(ClientTest, TheTimeLimitCoversTheBody) {
  if (const std::string why = test_support::TightTimeLimitsUnmet(); !why.empty())
    GTEST_SKIP() << why;
  std::atomic<bool> stop{false};
  server_->Routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    // Sends a byte about every 20 ms and does not finish by itself, so the body can end for the
    // client only through its time limit.
    res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
      if (stop) return false;
      std::this_thread::sleep_for(20ms);
      return sink.write("x", 1);
    });
  });
  StartServer();
  client_.Timeout = 300ms;

  Result<Response> response = Get(At("/trickle"), client_);
  // The headers arrive well within the limit, so Do succeeds; the same deadline then strikes while
  // the body is read.
  ASSERT_THAT(response, IsOk());
  Result<std::string> read = ReadAll(*response->Body);
  EXPECT_THAT(read, ErrorIs("time limit exceeded while reading body"));
  EXPECT_TRUE(Is(read.error(), ErrorCode::kDeadlineExceeded));
  // Closes the exchange first; the flag then makes a provider that is still running return false,
  // so that its handler can finish.
  response->Body.reset();
  stop = true;
}

TEST_F(ClientTest, TheContextEndsTheWaitToo) {
  server_->Routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(600ms);
    res.set_content("late", "text/plain");
  });
  StartServer();

  // The context expires long before the handler's 600 ms are over. client_ has no Timeout of its
  // own, so the message speaks of the context and not of a time limit.
  const Context expiring = Context::WithTimeout(Context::Background(), 200ms);
  Result<Response> response = Get(At("/slow"), client_, expiring);
  EXPECT_THAT(response, ErrorIs("Get \"" + At("/slow") + "\": context deadline exceeded"));
  EXPECT_TRUE(Is(response.error(), ErrorCode::kDeadlineExceeded));

  const Context cancelled = Context::WithCancel(Context::Background());
  // Cancelled before the request is made, to show that a context already ended is noticed too and
  // has its own message.
  cancelled.Cancel();
  EXPECT_THAT(Get(At("/slow"), client_, cancelled),
              ErrorIs("Get \"" + At("/slow") + "\": context canceled"));
}

TEST_F(ClientTest, ACertificateFromAnotherAuthorityIsRefused) {
  TempDir other_dir;
  // A separate call in a separate directory makes another authority, one that client_ was not told
  // about.
  Result<TestCertificates> stranger = test_support::MakeTestCertificates(other_dir.path());
  ASSERT_THAT(stranger, IsOk());
  HttpsServer impostor(*stranger);
  impostor.Routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("should not be read", "text/plain");
  });
  ASSERT_THAT(impostor.Start(), IsOk());

  EXPECT_THAT(Get(impostor.Origin() + "/", client_),
              ErrorIs("Get \"" + impostor.Origin() +
                      "/\": SSL certificate problem: unable to get local issuer certificate"));
  // A client without added anchors has the system store alone, and it must refuse the certificate
  // just as client_ does.
  EXPECT_THAT(Get(impostor.Origin() + "/", Client{}),
              ErrorIs("Get \"" + impostor.Origin() +
                      "/\": SSL certificate problem: unable to get local issuer certificate"));
}

TEST_F(ClientTest, ConnectToKeepsTheURLAndGoesToLoopback) {
  server_->Routes().Get("/named", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("host " + req.get_header_value("Host"), "text/plain");
  });
  StartServer();
  // The entry is matched by the host and port of the URL. The URL below gives no port, so it is
  // the HTTPS default, 443, that has to stand here.
  client_.Transport.ConnectTo = {std::string(kNamedHost) +
                                 ":443:127.0.0.1:" + std::to_string(server_->Port())};

  Result<Response> response = Get("https://" + std::string(kNamedHost) + "/named", client_);
  ASSERT_THAT(response, IsOk());
  EXPECT_EQ(response->URL.Host, kNamedHost);
  // The server sees the name in the Host header, not the loopback address the connection really
  // went to.
  EXPECT_THAT(ReadAll(*response->Body), test_support::HasValue("host " + std::string(kNamedHost)));
}

}  // namespace
}  // namespace vorlan::httpx
