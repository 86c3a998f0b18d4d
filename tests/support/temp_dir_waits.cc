// The waits for a path, alike on every host.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace vorlan::test_support {
namespace {

// Calls `done` about every 10 ms, so 2 seconds mean at most 200 calls. The time `done` itself
// takes comes on top, and zero or negative `seconds` give false without calling it.
bool WithinSeconds(int seconds, const std::function<bool()>& done) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

bool AppearsWithinSeconds(const std::string& path, int seconds) {
  return WithinSeconds(seconds, [&] { return PathExists(path); });
}

bool GoneWithinSeconds(const std::string& path, int seconds) {
  return WithinSeconds(seconds, [&] { return !PathExists(path); });
}

}  // namespace vorlan::test_support
