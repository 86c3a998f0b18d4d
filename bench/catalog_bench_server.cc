// Serves a catalog file over HTTPS on loopback for catalog_bench, with a
// throw-away CA; prints "ORIGIN CA_FILE" and serves until killed.
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/https_server.h"
#include "tests/support/test_ca.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: catalog_bench_server DIR CATALOG_FILE\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  const std::string body = content.str();
  auto certificates = vorlan::test_support::MakeTestCertificates(argv[1]);
  if (!certificates) {
    std::cerr << certificates.error().Message() << "\n";
    return 1;
  }
  vorlan::test_support::HttpsServer server(*certificates);
  server.Routes().Get("/v1/models", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  if (auto started = server.Start(); !started) {
    std::cerr << started.error().Message() << "\n";
    return 1;
  }
  std::cout << server.Origin() << " " << certificates->CAFile << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
