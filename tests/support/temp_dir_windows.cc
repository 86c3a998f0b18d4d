// The Windows form of the scratch directories: names are UTF-8 strings
// inside the tests, UTF-16 at the system.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "os/native_error.h"
#include "tests/support/temp_dir.h"

namespace vorlan::test_support {
namespace {

namespace fs = std::filesystem;

// Goes through char8_t because a path built from plain char would be read in the system's code
// page, which garbles names outside ASCII.
fs::path Native(std::string_view path) { return fs::path(std::u8string(path.begin(), path.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The long form of the temporary folder: the system may hand out its 8.3
// short name ("RUNNER~1"), which no resolved path repeats.
std::string ScratchRoot() {
  // An unset variable and an empty one count the same: both fall through to the system's temporary
  // folder.
  if (const wchar_t* configured = ::_wgetenv(L"VORLAN_TEST_TMPDIR");
      configured != nullptr && *configured != L'\0') {
    fs::create_directories(configured);
    return paths::Clean(Utf8(configured));
  }
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  // Room for the longest path Windows takes, 32,767 characters, and its terminator.
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      ::GetLongPathNameW(temp.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // GetLongPathNameW returns 0 on failure and the size it needs when the buffer is too small. Both
  // empty the buffer here, and the next line then falls back on `temp` as it was given.
  buffer.resize(length == 0 || length >= buffer.size() ? 0 : length);
  const fs::path root = fs::path(buffer.empty() ? temp.wstring() : buffer) / L"vorlan-test";
  fs::create_directories(root, error);
  return paths::Clean(Utf8(root));
}

// For a link these are the attributes of the link itself, not of its target, so PathExists is true
// for a link that leads nowhere.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Native(path).c_str()); }

// Deletes `path` and what lies below it, links included but never what
// they lead to; read-only files as well, which Windows will not delete.
void RemoveTree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    ::DeleteFileW(path.c_str());
    return;
  }
  // A directory link carries the reparse flag, so its listing is skipped and RemoveDirectoryW
  // below takes away the link alone. Descending here would delete the files of the link's target.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        // The listing includes the directory itself and its parent; following either would leave
        // the tree or recurse without end.
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
  }
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDir::TempDir() : TempDir(ScratchRoot()) {}

// The process id keeps apart test programs that run at once, the shared counter the directories
// within one: process 4120 makes t-4120-0, then t-4120-1. CreateDirectoryW fails on a name that
// exists, so a directory left by an earlier process with the same id is passed over and the next
// number tried. After 1000 failures `path_` stays empty and the test is marked failed.
TempDir::TempDir(const std::string& root) {
  static std::atomic<unsigned> counter{0};
  std::error_code ignored;
  fs::create_directories(Native(root), ignored);
  for (int attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
    const std::string candidate = paths::Join(
        root, "t-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
    if (::CreateDirectoryW(Native(candidate).c_str(), nullptr)) path_ = candidate;
  }
  if (path_.empty()) ADD_FAILURE() << "make a scratch directory under " << root;
}

// The verbatim form reaches paths past MAX_PATH too.
TempDir::~TempDir() { RemoveTree(L"\\\\?\\" + Native(path_).wstring()); }

std::string TempDir::Join(std::string_view relative) const { return paths::Join(path_, relative); }

// Makes missing parent directories first and replaces an existing file's content. Binary mode
// keeps "\n" from becoming "\r\n". Of `mode`, 0444 sets the read-only attribute, while 0600 and
// 0755 leave the attributes alone.
void WriteFile(const std::string& path, std::string_view content, mode_t mode) {
  std::error_code error;
  fs::create_directories(Native(path).parent_path(), error);
  {
    std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << "write " << path;
  }
  // Only the owner's write bit has a place on Windows.
  if ((mode & 0200) == 0) {
    ::SetFileAttributesW(Native(path).c_str(), Attributes(path) | FILE_ATTRIBUTE_READONLY);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  // EXPECT does not return, so a file that cannot be opened marks the test failed and yields an
  // empty string.
  EXPECT_TRUE(in.good()) << "read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

// Folds the attributes into the few modes Windows can tell apart; 0 stands for a path that does
// not exist. ShownFileMode and ShownDirectoryMode must give the same values, since they predict
// this result.
mode_t FileMode(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0777;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With an error the iterator starts at its end, so a directory that cannot be opened lists as
  // empty.
  for (const auto& entry : fs::directory_iterator(Native(dir), error)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  // Directory order depends on the file system; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// What FileMode will report for a file given `mode`: 0600 shows as 0666, 0555 as 0444.
mode_t ShownFileMode(mode_t mode) { return (mode & 0200) != 0 ? 0666 : 0444; }
mode_t ShownDirectoryMode(mode_t) { return 0777; }

void MakeDirectory(const std::string& path, mode_t) {
  ASSERT_TRUE(::CreateDirectoryW(Native(path).c_str(), nullptr)) << "mkdir " << path;
}

void SetMode(const std::string& path, mode_t mode) {
  const DWORD attributes = Attributes(path);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "chmod " << path;
  // The read-only attribute does not write-protect a Windows directory, so directories are left as
  // they are.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  const DWORD changed = (mode & 0200) != 0 ? attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}
                                           : attributes | FILE_ATTRIBUTE_READONLY;
  ASSERT_TRUE(::SetFileAttributesW(Native(path).c_str(), changed)) << "chmod " << path;
}

// FILETIME counts 100 ns ticks from 1601, so the Unix time is shifted by the seconds between the
// epochs and then scaled: time 0 becomes 116,444,736,000,000,000 ticks, split into a low and a
// high 32-bit half.
void SetModified(const std::string& path, std::chrono::sys_seconds time) {
  constexpr long long kEpochTo1601Seconds = 11'644'473'600;
  const unsigned long long ticks =
      static_cast<unsigned long long>(time.time_since_epoch().count() + kEpochTo1601Seconds) *
      10'000'000ULL;
  const FILETIME modified{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // Backup semantics are what lets CreateFileW open a directory, and the reparse flag opens a link
  // itself, so the time is set on the link and not on its target.
  const HANDLE handle =
      ::CreateFileW(Native(path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "open " << path;
  // Kept in a variable so that the handle is closed before ASSERT_TRUE can return.
  const bool set = ::SetFileTime(handle, nullptr, nullptr, &modified);
  ::CloseHandle(handle);
  ASSERT_TRUE(set) << "set the time of " << path;
}

// Wine 8 reports success from CreateSymbolicLinkW and makes nothing, so
// whether a link came is read back rather than trusted.
bool MakeSymlink(const std::string& target, const std::string& link) {
  std::wstring native_target = Native(target).wstring();
  // Windows stores a link's target as given and does not follow forward slashes in it.
  std::replace(native_target.begin(), native_target.end(), L'/', L'\\');
  // A relative target counts from the link's directory, not from the working directory, so it is
  // looked up there.
  const DWORD target_attributes = ::GetFileAttributesW(
      paths::IsAbs(target) ? native_target.c_str()
                           : (Native(paths::Dir(link)) / native_target).c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Windows has separate file and directory links, and the kind must suit the target. A target
  // that does not exist yet gets a file link.
  if (target_attributes != INVALID_FILE_ATTRIBUTES &&
      (target_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  ::CreateSymbolicLinkW(Native(link).c_str(), native_target.c_str(), flags);
  const DWORD attributes = Attributes(link);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool HostMakesSymlinks() {
  // Tried once per process and remembered. The target is missing on purpose of the probe:
  // MakeSymlink looks at the link's own attributes, so a dangling link still counts as made.
  static const bool makes = [] {
    const TempDir dir;
    return MakeSymlink("target", dir.Join("link"));
  }();
  return makes;
}

bool HostHasFifos() { return false; }

std::string NoSuchFileText() { return os::NativeErrorOf(ERROR_FILE_NOT_FOUND).Text; }

}  // namespace vorlan::test_support
