// Runs a program as a real child process and captures what it wrote.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vorlan::test_support {

struct ProcessOptions {
  std::vector<std::string> args{};   // after the program name
  std::vector<std::string> env{};    // "NAME=value", the child's whole environment
  std::string stdinText{};           // written to the child's input, then closed
  std::string workingDirectory{};    // empty: the test's own
  std::chrono::seconds timeout{60};  // the child is killed after this
};

struct ProcessResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
};

// The child runs in a session of its own, with no controlling terminal, so
// that nothing it does can reach the terminal the tests were started from.
ProcessResult RunProcess(const std::string& program, const ProcessOptions& options = {});

// The test process's environment with `overrides` ("NAME=value") replacing
// or adding variables.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

}  // namespace vorlan::test_support
