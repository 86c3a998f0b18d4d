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
#include "tests/support/temp_dir.h"

namespace vorlan::testing {
namespace {

namespace fs = std::filesystem;

fs::path Native(std::string_view path) { return fs::path(std::u8string(path.begin(), path.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The long form of the temporary folder: the system may hand out its 8.3
// short name ("RUNNER~1"), which no resolved path repeats.
std::string ScratchRoot() {
  if (const wchar_t* configured = ::_wgetenv(L"VORLAN_TEST_TMPDIR");
      configured != nullptr && *configured != L'\0') {
    fs::create_directories(configured);
    return paths::Clean(Utf8(configured));
  }
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      ::GetLongPathNameW(temp.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length == 0 || length >= buffer.size() ? 0 : length);
  const fs::path root = fs::path(buffer.empty() ? temp.wstring() : buffer) / L"vorlan-test";
  fs::create_directories(root, error);
  return paths::Clean(Utf8(root));
}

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
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
  }
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const std::string root = ScratchRoot();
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
  EXPECT_TRUE(in.good()) << "read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

mode_t FileMode(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0777;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(Native(dir), error)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vorlan::testing
