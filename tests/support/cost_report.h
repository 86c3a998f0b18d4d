// What a piece of a test cost, written into the test's report (the XML or
// JSON of --gtest_output, and the log) instead of asserted: time and memory
// are measured, never tested.
#pragma once

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vorlan::testing {

// The resident memory of this process in KiB where /proc tells it, else 0.
inline long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

class CostReport {
 public:
  explicit CostReport(std::string name)
      : name_(std::move(name)),
        started_(std::chrono::steady_clock::now()),
        resident_(ResidentKiB()) {}

  // The requests a server saw, the time since construction and how far the
  // resident memory grew meanwhile.
  void Record(std::size_t requests) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_);
    ::testing::Test::RecordProperty(name_ + "_requests", static_cast<int>(requests));
    ::testing::Test::RecordProperty(name_ + "_ms", static_cast<int>(elapsed.count()));
    ::testing::Test::RecordProperty(name_ + "_rss_growth_kib",
                                    static_cast<int>(ResidentKiB() - resident_));
  }

 private:
  std::string name_;
  std::chrono::steady_clock::time_point started_;
  long resident_;
};

}  // namespace vorlan::testing
