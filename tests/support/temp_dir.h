// Per-test scratch directories and small file helpers for tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::test_support {

// A fresh directory, deleted with everything in it when the object goes.
// It lives under the build tree, not /tmp: the real Codex CLI warns on its
// error stream when its home lies under /tmp.
class TempDir {
 public:
  TempDir();
  // The same below `root`, made when missing.
  explicit TempDir(const std::string& root);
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
// Whether `path` is there, or gone, within `seconds`, looked for every
// 10 ms: for files that a child writes or removes and nobody waits for.
bool AppearsWithinSeconds(const std::string& path, int seconds);
bool GoneWithinSeconds(const std::string& path, int seconds);
// Permission bits of `path` (without following a final link).
mode_t FileMode(const std::string& path);
// Names in `dir`, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir);

// The permission bits FileMode shows for a file made with `mode`: all of
// them on POSIX; Windows keeps only the owner's write bit (0666 or 0444).
mode_t ShownFileMode(mode_t mode);
// The same for a directory: Windows shows 0777 whatever it was made with.
mode_t ShownDirectoryMode(mode_t mode);
// Makes the directory `path` (its parent exists) with `mode`.
void MakeDirectory(const std::string& path, mode_t mode = 0700);
void SetMode(const std::string& path, mode_t mode);
// Sets when `path` itself was last modified; a final link is not followed.
void SetModified(const std::string& path, std::chrono::sys_seconds time);

// Whether this host makes symbolic links: wine makes none, nor Windows
// without developer mode. Tests of links skip where it does not.
bool HostMakesSymlinks();
// A symbolic link at `link` to `target` as written; false when none was made.
bool MakeSymlink(const std::string& target, const std::string& link);
// A link at `path` to `target` where the host makes links, else a
// directory at `path`: either way no regular file, so that a refusal of
// what is not one is tested on every host.
void MakeLinkOrDirectory(const std::string& target, const std::string& path);
// Whether the host's file system has FIFOs; Windows has none.
bool HostHasFifos();

// The host's words for a name that is not in its directory, as error
// messages end.
std::string NoSuchFileText();

}  // namespace vorlan::test_support

#define VORLAN_REQUIRE_SYMLINKS()                        \
  if (!::vorlan::test_support::HostMakesSymlinks()) {    \
    GTEST_SKIP() << "this host makes no symbolic links"; \
  }
#define VORLAN_REQUIRE_FIFOS()                   \
  if (!::vorlan::test_support::HostHasFifos()) { \
    GTEST_SKIP() << "this host has no FIFOs";    \
  }
