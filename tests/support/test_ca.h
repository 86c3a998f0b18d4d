// A throw-away certificate authority made at run time, for HTTPS servers on
// loopback that a client trusts only through an extra trust anchor.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vorlan::test_support {

struct TestCertificates {
  std::string CAFile;    // PEM of the CA certificate: the trust anchor
  std::string CertFile;  // PEM of the server certificate the CA signed
  std::string KeyFile;   // PEM of the server's private key
};

// Makes a new CA and a server certificate for 127.0.0.1, ::1, localhost
// and `hosts` (names or IP addresses), written as ca.pem, server.pem and
// server-key.pem into the existing directory `dir`.
Result<TestCertificates> MakeTestCertificates(const std::string& dir,
                                              const std::vector<std::string>& hosts = {});

}  // namespace vorlan::test_support
