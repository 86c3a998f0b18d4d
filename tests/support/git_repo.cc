#include "tests/support/git_repo.h"

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace vorlan::test_support {
namespace {

constexpr const char* kGit = "/usr/bin/git";

// Neither the machine's nor the user's settings reach the repositories, and
// every commit has the same author.
std::vector<std::string> gitEnv() {
  // GIT_CONFIG_COUNT=0 also drops settings handed down through the environment, such as those
  // GitURLRewriteEnv() makes.
  return EnvironmentWith(
      {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_COUNT=0",
       "GIT_AUTHOR_NAME=vorlan tests", "GIT_AUTHOR_EMAIL=tests@vorlan.invalid",
       "GIT_COMMITTER_NAME=vorlan tests", "GIT_COMMITTER_EMAIL=tests@vorlan.invalid"});
}

}  // namespace

GitWorkTree::GitWorkTree(std::string dir) : dir_(std::move(dir)) {
  std::filesystem::create_directories(dir_);
  git({"init", "--quiet", "--initial-branch=main"});
}

void GitWorkTree::Write(std::string_view relative, std::string_view content) const {
  WriteFile(dir_ + "/" + std::string(relative), content);
}

void GitWorkTree::Commit(std::string_view message) const {
  git({"add", "--all"});
  // git refuses a commit without changes, so calling this with nothing new written fails the test.
  git({"commit", "--quiet", "--message", std::string(message)});
}

void GitWorkTree::Tag(std::string_view name) const { git({"tag", std::string(name)}); }

void GitWorkTree::PublishBare(const std::string& bare) const {
  git({"clone", "--quiet", "--bare", dir_, bare});
}

void GitWorkTree::git(std::vector<std::string> args) const {
  const ProcessResult result =
      RunProcess(kGit, {.Args = std::move(args), .Env = gitEnv(), .WorkingDirectory = dir_});
  EXPECT_EQ(result.ExitStatus, 0) << "git in " << dir_ << ": " << result.Err;
}

std::vector<std::string> GitURLRewriteEnv(std::string_view prefix, const std::string& dir) {
  return {"GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=url.file://" + dir + "/.insteadOf",
          "GIT_CONFIG_VALUE_0=" + std::string(prefix)};
}

}  // namespace vorlan::test_support
