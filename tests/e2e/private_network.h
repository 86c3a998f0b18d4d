// Whether this test binary runs in a private network, which its main sets
// up before any test (and any thread) starts.
#pragma once

#include <string>

namespace vorlan::testing {

// Empty when the tests run in a private network namespace; else why not,
// for the tests to skip with.
const std::string& PrivateNetworkSkipReason();

}  // namespace vorlan::testing
