// vorlan-wine-trust CA.pem: adds the test CA to the Root store of the wine
// prefix it runs in, the only trust WinHTTP has.
#include <cstdio>

#include "tests/support/windows_root_store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vorlan-wine-trust CA.pem\n", stderr);
    return 2;
  }
  if (vorlan::Status trusted = vorlan::test_support::TrustInRootStore(argv[1]); !trusted) {
    std::fprintf(stderr, "vorlan-wine-trust: %s\n", trusted.error().Message().c_str());
    return 1;
  }
  return 0;
}
