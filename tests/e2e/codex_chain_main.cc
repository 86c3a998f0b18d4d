// The main of the end-to-end tests that need a private network: it moves
// the whole process into one before the first test starts a thread, so
// that every child (vorlan, the shells, the Codex CLI, the sandbox) meets
// loopback alone, with the built-in host names pointing there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/private_network.h"
#include "tests/support/network_namespace.h"
#include "tests/support/temp_dir.h"
#include "tools/sandbox/sandbox_state.h"

namespace vorlan::testing {
namespace {

std::string& SkipReason() {
  static std::string reason = "the private network was not set up";
  return reason;
}

}  // namespace

const std::string& PrivateNetworkSkipReason() { return SkipReason(); }

}  // namespace vorlan::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  // Listing the tests needs no network; it runs at build time as well.
  if (!GTEST_FLAG_GET(list_tests)) {
    // Kept for the life of the process: the namespace's /etc files are in it.
    static vorlan::testing::TempDir network_files;
    const vorlan::Status entered =
        vorlan::testing::EnterPrivateNetwork(network_files.path(), vorlan::sandbox::BuiltInHosts());
    vorlan::testing::SkipReason() = entered ? "" : entered.error().Message();
  }
  return RUN_ALL_TESTS();
}
