// vorlan-transport-peer STATE_DIR: the loopback HTTPS servers that the
// Windows transport's tests reach from under wine, behind a CONNECT proxy.
//
// STATE_DIR receives trusted/ca.pem (the CA the tests add to the prefix's
// root store), closed-port (a loopback port nothing listens on) and, last,
// proxy-port. Through the proxy, api.vorlan.test:443 and
// mismatch.vorlan.test:443 reach a server with a certificate for
// api.vorlan.test from that CA (with /target/... answering the request
// target it received, and /loop redirecting to itself, counted by
// /loop-requests), and stranger.vorlan.test:443 one whose
// certificate comes from another CA. It serves until SIGTERM or SIGINT, or
// for ten minutes at most, so that a test run that dies cannot leave it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/connect_proxy.h"
#include "tests/support/https_server.h"
#include "tests/support/test_ca.h"

namespace vorlan::testing {
namespace {

constexpr int kLifetimeSeconds = 600;
constexpr std::size_t kBigBodySize = 8 << 20;
// How long /stall holds its body back unless the client goes first.
constexpr auto kStall = std::chrono::seconds(30);

std::string bigBody() {
  std::string body(kBigBodySize, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
  return body;
}

// Written under a temporary name and renamed, so a reader sees all of it.
bool writeFile(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A port that was free a moment ago and that nothing listens on.
int closedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vorlan-transport-peer: %s\n", message.c_str());
  return 1;
}

int Run(const std::string& dir) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Before any thread starts, so that all of them inherit the mask.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::error_code ignored;
  std::filesystem::create_directories(dir + "/trusted", ignored);
  std::filesystem::create_directories(dir + "/stranger", ignored);
  Result<TestCertificates> trusted = MakeTestCertificates(dir + "/trusted", {"api.vorlan.test"});
  if (!trusted) return fail(trusted.error().Message());
  Result<TestCertificates> stranger =
      MakeTestCertificates(dir + "/stranger", {"stranger.vorlan.test"});
  if (!stranger) return fail(stranger.error().Message());

  std::atomic<int> stranger_requests{0};
  std::atomic<bool> stopping{false};
  const std::string big = bigBody();

  HttpsServer server(*trusted);
  httplib::Server& routes = server.Routes();
  routes.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(
        "host=" + req.get_header_value("Host") + " auth=" + req.get_header_value("Authorization"),
        "text/plain");
  });
  routes.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content("ignored", "text/plain");
  });
  routes.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/echo", 302);
  });
  routes.Get("/big", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  routes.Get("/stall", [&stopping](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/plain", [&stopping](std::size_t offset, httplib::DataSink& sink) {
          if (offset == 0) return sink.write("x", 1);
          const auto until = std::chrono::steady_clock::now() + kStall;
          while (!stopping && sink.is_writable() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          return false;
        });
  });
  // The request target as it arrived, dot segments and all.
  routes.Get(R"(/target/.*)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.target, "text/plain");
  });
  std::atomic<int> loop_requests{0};
  routes.Get("/loop", [&loop_requests](const httplib::Request&, httplib::Response& res) {
    ++loop_requests;
    res.set_redirect("https://api.vorlan.test/loop", 302);
  });
  routes.Get("/loop-requests", [&loop_requests](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(loop_requests.exchange(0)), "text/plain");
  });
  routes.Get("/stranger-requests",
             [&stranger_requests](const httplib::Request&, httplib::Response& res) {
               res.set_content(std::to_string(stranger_requests.load()), "text/plain");
             });
  HttpsServer impostor(*stranger);
  impostor.Routes().Get(".*",
                        [&stranger_requests](const httplib::Request&, httplib::Response& res) {
                          ++stranger_requests;
                          res.set_content("should not be read", "text/plain");
                        });
  if (Status started = server.Start(); !started) return fail(started.error().Message());
  if (Status started = impostor.Start(); !started) return fail(started.error().Message());

  ConnectProxy proxy({{"api.vorlan.test:443", server.Port()},
                      {"mismatch.vorlan.test:443", server.Port()},
                      {"stranger.vorlan.test:443", impostor.Port()}});
  if (Status started = proxy.Start(); !started) return fail(started.error().Message());

  if (!writeFile(dir + "/closed-port", std::to_string(closedPort()) + "\n") ||
      !writeFile(dir + "/proxy-port", std::to_string(proxy.Port()) + "\n")) {
    return fail("cannot write the state files in " + dir);
  }
  const timespec lifetime{kLifetimeSeconds, 0};
  while (sigtimedwait(&stop_signals, nullptr, &lifetime) < 0 && errno == EINTR) {
  }
  stopping = true;
  std::filesystem::remove(dir + "/proxy-port", ignored);
  return 0;
}

}  // namespace
}  // namespace vorlan::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vorlan-transport-peer STATE_DIR\n", stderr);
    return 2;
  }
  return vorlan::testing::Run(argv[1]);
}
