// Pieces of the Windows file system that its files share and tests reach.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::os::windows {

// Every file is opened so that others (and the program itself) may read,
// write, rename and delete it meanwhile: a replacing rename must never
// fail because the program still holds the old file.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that closes itself.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// The UTF-16 form of `path` for the wide Win32 calls. An absolute path too
// long for the plain form gets the `\\?\` prefix, which turns off the
// system's own clean-up: the path is cleaned first.
std::wstring NativePath(std::string_view path);
// A path as GetFinalPathNameByHandleW gives it, without its `\\?\` prefix.
std::string WithoutVerbatimPrefix(std::wstring_view path);

// What a directory entry with these attributes and reparse tag is when it
// is not followed: only symbolic links and junctions count as links; other
// reparse points (cloud placeholders, deduplicated files) are what their
// attributes say.
FileType TypeOf(DWORD attributes, DWORD reparse_tag);

// The status of the open `handle`, failing as "`op` `path`: reason";
// ownership only when the handle may read the security descriptor.
Result<FileInfo> InfoOf(HANDLE handle, std::string_view op, std::string_view path, bool with_owner);

// An open file of the program, named `name` in its errors.
std::unique_ptr<File> MakeFile(HANDLE handle, std::string name);

}  // namespace vorlan::os::windows
