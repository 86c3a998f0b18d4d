/*
 * Makes uniquely named scratch directories that their destructor removes, and gives the POSIX
 * forms of the file helpers. Helpers that use gtest checks record the failure themselves and then
 * return to the test, which goes on running.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "os/native_error.h"

namespace vorlan::test_support {
namespace {

std::string ScratchRoot() {
  const char* configured = std::getenv("VORLAN_TEST_TMPDIR");
  // An empty variable counts as unset, so the directory under the build tree is used then.
  std::string root = configured != nullptr && *configured != '\0'
                         ? configured
                         : std::string(VORLAN_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(root);
  return root;
}

}  // namespace

TempDir::TempDir() : TempDir(ScratchRoot()) {}

TempDir::TempDir(const std::string& root) {
  std::filesystem::create_directories(root);
  std::string pattern = root + "/t-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and pattern holds the
  // real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << " failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

// Replaces existing content. The inner block closes the stream before chmod, which sets `mode`
// exactly, whatever the umask and also on a file that was already there.
void WriteFile(const std::string& path, std::string_view content, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << "write " << path;
  }
  ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// lstat looks at the link itself, so a link whose target is missing still counts as present.
bool PathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644. A
// missing path gives 0.
mode_t FileMode(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A directory that cannot be opened gives an empty list. Iteration order is unspecified, hence the
// sort.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ShownFileMode(mode_t mode) { return mode; }
mode_t ShownDirectoryMode(mode_t mode) { return mode; }

// Unlike SetMode, mkdir is subject to the umask: 0777 under 022 makes 0755.
void MakeDirectory(const std::string& path, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << "mkdir " << path;
}

void SetMode(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << "chmod " << path;
}

void SetModified(const std::string& path, std::chrono::sys_seconds time) {
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time in whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {time.time_since_epoch().count(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << "utimensat " << path;
}

bool HostMakesSymlinks() { return true; }

// The target is not checked, so links to nothing can be made. An existing `link` is not replaced
// and gives false.
bool MakeSymlink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool HostHasFifos() { return true; }

std::string NoSuchFileText() { return os::NativeErrorOf(ENOENT).Text; }

}  // namespace vorlan::test_support
