// Git repositories made at test time with the machine's git, published as
// bare repositories for a real Git client (the Codex CLI's) to fetch from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::test_support {

// A work tree on the branch "main". Every step fails the test, with git's
// own words, when git refuses it.
class GitWorkTree {
 public:
  // Creates `dir` and an empty repository in it.
  explicit GitWorkTree(std::string dir);

  // Writes a file of the next commit, creating its directories.
  void Write(std::string_view relative, std::string_view content) const;
  // Commits everything written since the last commit.
  void Commit(std::string_view message) const;
  void Tag(std::string_view name) const;
  // A bare copy of the repository, its branches and tags, at `bare`.
  void PublishBare(const std::string& bare) const;

 private:
  void git(std::vector<std::string> args) const;

  std::string dir_;
};

// Environment entries ("NAME=value") under which git fetches every URL that
// begins with `prefix` from the same path below the directory `dir`
// instead, so that Git URLs on a built-in host reach local repositories.
std::vector<std::string> GitURLRewriteEnv(std::string_view prefix, const std::string& dir);

}  // namespace vorlan::test_support
