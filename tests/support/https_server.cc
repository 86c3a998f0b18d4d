#include "tests/support/https_server.h"

#include <chrono>

#include "tests/support/absolute_form.h"

namespace vorlan::test_support {

HttpsServer::HttpsServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::SSLServer>(certificates.CertFile.c_str(),
                                                   certificates.KeyFile.c_str())) {
  // Idle keep-alive connections would hold up the shutdown.
  server_->set_keep_alive_timeout(1);
  // Headers and body go out in separate writes; without this the body
  // waits for the client's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  AcceptAbsoluteForm(*server_);
}

HttpsServer::~HttpsServer() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

Status HttpsServer::Start() {
  if (!server_->is_valid()) return Error("https server: certificate or key not usable");
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) return Error("https server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { std::ignore = server_->listen_after_bind(); });
  // stop() before the loop runs would be lost, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Ok();
}

std::string HttpsServer::Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace vorlan::test_support
