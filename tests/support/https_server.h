// An HTTPS server on a free loopback port, run in a background thread, that
// serves the handlers a test registers before starting it.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/error.h"
#include "tests/support/test_ca.h"

namespace vorlan::test_support {

class HttpsServer {
 public:
  // Serves with the server certificate and key of `certificates`.
  explicit HttpsServer(const TestCertificates& certificates);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Register handlers here before Start().
  httplib::Server& Routes() { return *server_; }

  // Binds 127.0.0.1 on a free port and starts serving.
  Status Start();
  int Port() const { return port_; }
  // "https://127.0.0.1:PORT"
  std::string Origin() const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace vorlan::test_support
