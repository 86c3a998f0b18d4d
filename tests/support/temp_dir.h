// Per-test scratch directories and small file helpers for tests.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::testing {

// A fresh directory, deleted with everything in it when the object goes.
// It lives under the build tree, not /tmp: the real Codex CLI warns on its
// error stream when its home lies under /tmp.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes `content` to `path`, creating missing parent directories.
void WriteFile(const std::string& path, std::string_view content, mode_t mode = 0644);
// The whole file; fails the test when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// Permission bits of `path` (without following a final link).
mode_t FileMode(const std::string& path);
// Names in `dir`, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace vorlan::testing
