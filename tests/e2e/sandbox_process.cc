/*
 * Runs the sandbox binary as a child process, from spawn to reaping. The constructor sends its
 * output to two files and polls until sandbox.env appears. Stop ends and reaps the child and sets
 * `pid_` to -1, which keeps the destructor from signalling it again; the output files stay
 * readable afterwards.
 */
#include "tests/e2e/sandbox_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vorlan::testing {

SandboxProcess::SandboxProcess(std::string state_dir, const std::vector<std::string>& flags)
    : state_dir_(std::move(state_dir)) {
  std::vector<std::string> argv = {VORLAN_SANDBOX_EXECUTABLE, "--state-dir", state_dir_};
  argv.insert(argv.end(), flags.begin(), flags.end());
  std::vector<char*> pointers;
  // These point into the strings of `argv`, which must not change until the spawn is done.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The files lie beside the state directory, so they can be opened before it exists and do not
  // show up in its listing.
  posix_spawn_file_actions_addopen(&actions, 1, (state_dir_ + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (state_dir_ + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* no_env[] = {nullptr};
  EXPECT_EQ(posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), no_env), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) return;
  const std::string ready = state_dir_ + "/sandbox.env";
  // Waits up to 200 × 50 ms, about 10 seconds, but gives up at once when the child has already
  // exited.
  for (int i = 0; i < 200 && !PathExists(ready); ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  serving_ = PathExists(ready);
  EXPECT_TRUE(serving_) << "vorlan-sandbox does not serve: " << Err();
}

SandboxProcess::~SandboxProcess() {
  if (pid_ > 0) Stop();
}

std::string SandboxProcess::Out() const { return ReadFile(state_dir_ + ".out"); }

std::string SandboxProcess::Err() const { return ReadFile(state_dir_ + ".err"); }

int SandboxProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorlan::testing
