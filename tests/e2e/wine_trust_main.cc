// vorlan-wine-trust CA.pem SERVER.pem: adds the test CA to the Root store
// of the wine prefix it runs in, the only trust WinHTTP has, and checks
// that the system now trusts the server's certificate.
#include <cstdio>

#include "tests/support/windows_root_store.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vorlan-wine-trust CA.pem SERVER.pem\n", stderr);
    return 2;
  }
  vorlan::Status trusted = vorlan::test_support::TrustInRootStore(argv[1]);
  if (trusted) trusted = vorlan::test_support::CheckSystemTrusts(argv[2]);
  if (!trusted) {
    std::fprintf(stderr, "vorlan-wine-trust: %s\n", trusted.error().Message().c_str());
    return 1;
  }
  return 0;
}
