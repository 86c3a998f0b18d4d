// Runs a program as a real child process and captures what it wrote.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vorlan::test_support {

struct ProcessOptions {
  std::vector<std::string> Args{};   // after the program name
  std::vector<std::string> Env{};    // "NAME=value", the child's whole environment
  std::string StdinText{};           // written to the child's input, then closed
  std::string WorkingDirectory{};    // empty: the test's own
  std::chrono::seconds Timeout{60};  // the child is killed after this
};

struct ProcessResult {
  std::string Out;
  std::string Err;
  int ExitStatus = -1;  // -1 when the child did not exit normally
  int Signal = 0;       // the signal that ended it, if any
  bool TimedOut = false;
};

// The child runs in a session of its own, with no controlling terminal, so
// that nothing it does can reach the terminal the tests were started from.
ProcessResult RunProcess(const std::string& program, const ProcessOptions& options = {});

// The test process's environment with `overrides` ("NAME=value") replacing
// or adding variables.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

}  // namespace vorlan::test_support
