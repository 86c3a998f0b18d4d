// Trust for a test CA on Windows, where TLS trusts the system store alone.
#pragma once

#include <string>

#include "base/error.h"

namespace vorlan::test_support {

// Adds the first certificate of the PEM file `pem_file` to the machine's
// "Root" store, where it stays (in a wine prefix made for the tests).
Status TrustInRootStore(const std::string& pem_file);

// Whether the system's default chain engine, the one WinHTTP uses, trusts
// the certificate of the PEM file `pem_file` for a server.
Status CheckSystemTrusts(const std::string& pem_file);

}  // namespace vorlan::test_support
