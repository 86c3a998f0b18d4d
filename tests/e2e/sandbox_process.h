// vorlan-sandbox as the demo and the artifact checks run it: a background
// child process that tells through its state directory when it serves.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorlan::testing {

class SandboxProcess {
 public:
  // Starts the sandbox with `flags` and `--state-dir` `state_dir`; its
  // output goes to `state_dir`.out and .err. Waits until it serves (its
  // sandbox.env is there) and fails the test when it does not.
  SandboxProcess(std::string state_dir, const std::vector<std::string>& flags);
  // Stops a sandbox still running.
  ~SandboxProcess();
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;

  bool Serving() const { return serving_; }
  const std::string& StateDir() const { return state_dir_; }
  std::string CAFile() const { return state_dir_ + "/ca.pem"; }
  std::string Out() const;
  std::string Err() const;

  // SIGTERM, then its exit status (-1 when it did not exit normally).
  int Stop();

 private:
  std::string state_dir_;
  pid_t pid_ = -1;
  bool serving_ = false;
};

}  // namespace vorlan::testing
